#include "ExtMessages.h"

namespace vst::extlog {

QString ReserveBackupWaited(const QString& task) {
    return QStringLiteral("Task: \"%1\". Creating a reserve backup.").arg(task);
}

QString ReserveBackupDone(const QString& task) {
    return QStringLiteral("Task: \"%1\". Operation: reserve backup. Result: success.").arg(task);
}

QString Result(const QString& archive, const QString& operation, const QString& result) {
    return QStringLiteral("File: %1. Operation: %2. Result: %3.").arg(archive, operation, result);
}

QString WrongPassword(const QString& file) { return QStringLiteral("Wrong password. File: %1").arg(file); }

QString ArchiveWithWrongPasswords(const QString& archive) {
    return QStringLiteral("File: %1. Wrong password.").arg(archive);
}

QString EntryFailure(const QString& entry, const QString& message) {
    return QStringLiteral("File: %1. Message: %2").arg(entry, message);
}

} // namespace vst::extlog
