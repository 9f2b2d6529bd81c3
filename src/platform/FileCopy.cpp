/*
 * Copies a file through memory and then sets its date.
 */
#include "FileCopy.h"

#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

namespace vst {

void CopyFileKeepDate(const QString& source, const QString& destination) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        throw FileWriteError(
            QStringLiteral("Cannot read %1: %2").arg(source, input.errorString()).toStdString());
    const QByteArray content = input.readAll();
    // The write comes before the date, because writing gives the file a new modification time.
    WriteFileAtomically(destination.toStdString(),
                        std::string_view(content.data(), content.size()));
    QFile output(destination);
    // If this fails, the destination already holds the new content and only its date is wrong.
    if (!output.open(QIODevice::ReadWrite) ||
        !output.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime))
        throw FileWriteError(QStringLiteral("Cannot set the date of %1: %2")
                                 .arg(destination, output.errorString())
                                 .toStdString());
}

} // namespace vst
