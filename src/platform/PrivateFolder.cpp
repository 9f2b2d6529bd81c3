#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace vst {

bool MakePrivateFolder(const QString& path) {
    const QFileInfo folder(path);
    if (folder.isDir())
        return true;
    const QString absolute = QDir::cleanPath(folder.absoluteFilePath());
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !MakePrivateFolder(parent))
        return false;
    const QByteArray native = QFile::encodeName(absolute);
    if (::mkdir(native.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(absolute).isDir(); // made meanwhile by another
    // The umask may have taken bits from the owner too.
    ::chmod(native.constData(), 0700);
    return true;
}

} // namespace vst
