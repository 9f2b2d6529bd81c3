/*
 * Builds the HTML log lines of a backup run, one function for each event. The functions only
 * return text: the caller writes it and supplies the level noted beside each declaration. Outside
 * text such as names and system errors must be escaped once before it joins the fixed wording,
 * which is what shown does; taskPrefix already applies it to the task name. No state is kept, so
 * the order of calls does not matter here.
 */
#include "RunMessages.h"

#include "TextHelpers.h"

namespace vst::runlog {
namespace {

// A path or an engine text in the log: control characters escaped, so a name with a line
// break or an escape sequence shows as what it is, and HTML-escaped.
QString shown(const QString& text) {
    // Control characters are made visible first, then the result is escaped for HTML, so whatever
    // PrintableText puts in is escaped too. A name like "<b>" is logged as "&lt;b&gt;" and shows
    // as typed instead of acting as markup.
    return PrintableText(text).toHtmlEscaped();
}

// Serves both as the indent at the start of a line and as a gap between its parts. PlainLogLine
// drops it at the start and shrinks it to one space in the middle.
const QString kIndent = QStringLiteral("        ");

// Ends with a space, so the text that follows can be appended directly. Pass the raw task name:
// escaping it beforehand would show entities such as "&amp;" to the reader.
QString taskPrefix(const QString& task) {
    return QStringLiteral("Task: \"%1\". ").arg(shown(task));
}

} // namespace

QString Started(const QString& task) {
    return kIndent + QStringLiteral("Backup \"%1\" started.").arg(shown(task));
}

QString DoneWithErrors(const QString& task, int count) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("Backup done. Errors. Count: %1.").arg(count);
}

QString DoneWithoutErrors(const QString& task) {
    return kIndent + taskPrefix(task) + QStringLiteral("Backup done. No errors.");
}

// The prefix stands before the indent here and in the other lines about copying to a target, the
// reverse of the lines about the run itself.
QString SendToStarted(const QString& task, const QString& folder) {
    return taskPrefix(task) + kIndent +
           QStringLiteral("\"Send to\" started \"%1\".").arg(shown(folder));
}

QString SendToMissing(const QString& task, const QString& folder) {
    return taskPrefix(task) + kIndent +
           QStringLiteral("The destination folder doesn't exist. Path : \"%1\".")
               .arg(shown(folder));
}

QString SendToFinished(const QString& task, const QString& folder) {
    return taskPrefix(task) + kIndent +
           QStringLiteral("\"Send to\" finished. Path: \"%1\".").arg(shown(folder));
}

// Both values go into a single arg call, which fills the places in one pass. With chained calls, a
// folder named "a%2" would have the reason inserted into its name.
QString SendToFailed(const QString& task, const QString& folder, const QString& reason) {
    return taskPrefix(task) + kIndent +
           QStringLiteral("Copying. Error. Path : \"%1\". Reason: %2.")
               .arg(shown(folder), shown(reason));
}

// Three fields set apart by the indent, without a task name. The two numbers are printed as given;
// only the message needs escaping.
QString FileFailure(int nativeError, int errorCode, const QString& message) {
    return kIndent + QStringLiteral("Internal error: %1").arg(nativeError) + kIndent +
           QStringLiteral("Code: %1").arg(errorCode) + kIndent +
           QStringLiteral("Error: %1.").arg(shown(message));
}

QString PluginErrors(int count) {
    return kIndent + QStringLiteral("Plug-Ins. Errors: %1.").arg(count);
}

// No full stop is added after the reason, so a reason that should end in one has to bring it
// along.
QString RunFailed(const QString& task, const QString& reason) {
    return kIndent + taskPrefix(task) + QStringLiteral("Backup failed: %1").arg(shown(reason));
}

QString RunningElsewhere(const QString& task) {
    return kIndent + taskPrefix(task) +
           QStringLiteral(
               "Not started: the task is running in another process. This time counts as done.");
}

// The reason is passed on unescaped because RunFailed escapes the whole sentence; calling shown
// here as well would turn "&" into "&amp;amp;".
QString PasswordUnreadable(const QString& task, const QString& reason) {
    return RunFailed(
        task, QStringLiteral("the task's password cannot be read (%1): set it again").arg(reason));
}

// For a write that failed with a reason; a task file that has disappeared has its own line in
// TaskFileRemoved.
QString TaskFileNotWritten(const QString& task, const QString& reason) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The task file cannot be written: %1").arg(shown(reason));
}

QString TaskFileRemoved(const QString& task) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The task file was removed during the run: the result is not written.");
}

// The entry is quoted with its wildcards, so the user can find it again in the include list.
QString NothingMatched(const QString& task, const QString& entry) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("Nothing on disk matches the include entry \"%1\".").arg(shown(entry));
}

QString FolderUnreadable(const QString& task, const QString& folder, const QString& reason) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The folder \"%1\" cannot be read: %2.")
               .arg(shown(folder), shown(reason));
}

QString StoppedByUser(const QString& task) {
    return kIndent + taskPrefix(task) + QStringLiteral("Stopped by the user.");
}

QString PreviousArchiveKept(const QString& task, const QString& archive) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The new archive holds no file: the previous archive \"%1\" is kept.")
               .arg(shown(archive));
}

// Worded as done, like the lines for deleted archives below, so it belongs after the removal has
// succeeded. It names a single file: several removals need several lines.
QString LeftoverRemoved(const QString& task, const QString& file) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("Removed \"%1\", left over by an unfinished run.").arg(shown(file));
}

QString ReserveBackupBeside(const QString& task, const QString& archive) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("An archive of the same name is kept; the reserve backup is \"%1\".")
               .arg(archive.toHtmlEscaped());
}

QString SizeLimitDeleted(const QString& task, const QString& file) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("Size limit: deleted \"%1\".").arg(shown(file));
}

QString KeepRulesDeleted(const QString& task, const QString& file) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("Keep rules: deleted \"%1\".").arg(shown(file));
}

QString KeepRulesNotApplied(const QString& task) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("Keep rules: no archive deleted, since the run had errors.");
}

// The copy itself failed. When only the trimming of the target folder afterwards fails,
// OffsiteNotTidied is the line to use.
QString OffsiteFailed(const QString& task, const QString& target, const QString& reason) {
    return taskPrefix(task) + kIndent +
           QStringLiteral("Offsite copy failed. Path : \"%1\". %2")
               .arg(shown(target), shown(reason));
}

QString OffsiteNotTidied(const QString& task, const QString& target, const QString& reason) {
    return taskPrefix(task) + kIndent +
           QStringLiteral("The offsite folder \"%1\" was not trimmed to the size limit: %2")
               .arg(shown(target), shown(reason));
}

QString VerifyFailed(const QString& task, const QString& entry, const QString& reason) {
    // An empty entry means the failure belongs to no particular entry, and the "at" part is left
    // out. The entry is escaped here, so the finished piece must not go through shown again below.
    const QString where =
        entry.isEmpty() ? QString() : QStringLiteral(" at \"%1\"").arg(shown(entry));
    return kIndent + taskPrefix(task) +
           QStringLiteral("The new archive failed its test%1: %2. It was not kept.")
               .arg(where, shown(reason));
}

// RunAlerts::RunEnded returns this line to its caller instead of logging it. Only the program is
// named, not the arguments it was given.
QString AlertCommandFailed(const QString& task, const QString& command) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The alert command \"%1\" cannot be started.").arg(shown(command));
}

// This line and the next three each give a different cause for the same outcome, a full backup in
// place of one that builds on the chain.
QString ChainMemberMissing(const QString& task, const QString& archive) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The archive \"%1\" of the chain is missing: a full backup is made.")
               .arg(shown(archive));
}

// Unlike a missing archive, an unreadable one comes with a reason, which is escaped along with the
// name.
QString ChainMemberDamaged(const QString& task, const QString& archive, const QString& reason) {
    return kIndent + taskPrefix(task) +
           QStringLiteral(
               "The archive \"%1\" of the chain cannot be read (%2): a full backup is made.")
               .arg(shown(archive), shown(reason));
}

QString ChainFullTooOld(const QString& task, const QString& archive, int days) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The full backup \"%1\" is %2 days old or older: a full backup is made.")
               .arg(shown(archive))
               .arg(days);
}

QString ChainAtItsLongest(const QString& task, int archives) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The chain holds %1 archives, the most it may: a full backup is made.")
               .arg(archives);
}

// Here the run is refused, with no full backup instead, and the text tells the user which setting
// to change: with seconds in the date format, names of successive runs differ.
QString ArchiveNameTaken(const QString& task, const QString& archive) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The archive \"%1\" already exists and may be part of a chain: the "
                          "run is refused. Choose a date format with seconds.")
               .arg(shown(archive));
}

// Explains why a collection can stay above its limit: the newest chain is not cut.
// SizeLimitDeleted reports the files that do go.
QString NewestChainOverLimit(const QString& task) {
    return kIndent + taskPrefix(task) +
           QStringLiteral("The newest chain of archives is kept whole although the collection "
                          "is over its size limit.");
}

} // namespace vst::runlog
