/*
 * Builds the texts of the archive operations' report lines and of the question about newer files.
 * The functions work only on their arguments, so a call depends on no earlier one; showing a text
 * and choosing its icon is left to the caller. The messages about a single archive or entry that
 * need an explanation go through EntryFailure, which gives them one common form.
 */
#include "ExtMessages.h"

namespace vst::extlog {

QString ReserveBackupWaited(const QString& task) {
    return QStringLiteral("Task: \"%1\". Creating a reserve backup.").arg(task);
}

QString ReserveBackupDone(const QString& task) {
    return QStringLiteral("Task: \"%1\". Operation: reserve backup. Result: success.").arg(task);
}

QString ReserveBackupWritten(const QString& task, const QString& archive) {
    // Both values go in with one arg call, which replaces the markers in a single pass: a "%2"
    // inside a task name stays text. Two chained calls would fill it with the archive.
    return QStringLiteral("Task: \"%1\". Reserve backup: %2.").arg(task, archive);
}

QString Result(const QString& archive, const QString& operation, const QString& result) {
    return QStringLiteral("File: %1. Operation: %2. Result: %3.").arg(archive, operation, result);
}

QString WrongPassword(const QString& file) {
    return QStringLiteral("Wrong password. File: %1").arg(file);
}

QString ArchiveWithWrongPasswords(const QString& archive) {
    return QStringLiteral("File: %1. Wrong password.").arg(archive);
}

QString EntryFailure(const QString& entry, const QString& message) {
    return QStringLiteral("File: %1. Message: %2").arg(entry, message);
}

QString MissingChainMember(const QString& member, const QString& reason) {
    // The sentence brings its own full stop, so one at the end of the reason is cut: "Not found."
    // gives "cannot be used: Not found. Nothing was restored."
    return EntryFailure(member,
                        QStringLiteral("The backup being restored builds on this archive, "
                                       "which cannot be used: %1. Nothing was restored.")
                            .arg(reason.endsWith(QLatin1Char('.')) ? reason.chopped(1) : reason));
}

QString NothingAtPath(const QString& archive, const QString& path) {
    return EntryFailure(archive,
                        QStringLiteral("It holds nothing at %1. Nothing was restored.").arg(path));
}

QString NewerFilesQuestion(int count, const QStringList& firstFiles) {
    // count is the number of all newer files, firstFiles only the names to show.
    QString text = count == 1
                       ? QStringLiteral("1 file on disk is newer than its copy in the archive:")
                       : QStringLiteral("%1 files on disk are newer than their copies in the "
                                        "archive:")
                             .arg(count);
    // Names are appended, not passed through arg, so a percent sign in one is kept as it is.
    for (const QString& file : firstFiles)
        text += QStringLiteral("\n") + file;
    // With count 7 and five names the last line reads "... and 2 more"; when all are named there
    // is none.
    if (count > firstFiles.size())
        text += QStringLiteral("\n... and %1 more").arg(count - firstFiles.size());
    return text + QStringLiteral("\n\nReplace them with the archive's copies, keep the newer "
                                 "files, or cancel the restore?");
}

QString NewerFilesKept(int count) {
    return count == 1 ? QStringLiteral("Kept 1 file on disk that is newer than its copy in the "
                                       "archive.")
                      : QStringLiteral("Kept %1 files on disk that are newer than their copies "
                                       "in the archive.")
                            .arg(count);
}

} // namespace vst::extlog
