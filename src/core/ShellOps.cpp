/*
 * Puts a confirmation in front of the move to the Trash.
 */
#include "ShellOps.h"

#include "UiPort.h"

#include <QFileInfo>

namespace vst {

bool RecycleFile(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a dangling link needs the second test.
    if (!info.exists() && !info.isSymLink())
        return false;
    const QString question = QStringLiteral("Are you sure you want to move \"%1\" to the Trash?")
                                 .arg(info.absoluteFilePath());
    return Ui().AskYesNo(question) && MoveToTrash(path);
}

} // namespace vst
