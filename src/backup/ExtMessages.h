#pragma once

#include <QString>
#include <QStringList>

namespace vst::extlog {

// The report lines of the archive-operation worker. File names are not HTML-escaped:
// these lines go to the messages window and a terminal, which escape control characters.
QString ReserveBackupWaited(const QString& task);
QString ReserveBackupDone(const QString& task);
QString ReserveBackupWritten(const QString& task, const QString& archive);
QString Result(const QString& archive, const QString& operation, const QString& result);
QString WrongPassword(const QString& file); // refused before a restore, or for an entry
QString ArchiveWithWrongPasswords(const QString& archive); // a test met refused passwords
QString EntryFailure(const QString& entry, const QString& message);
// An archive a restored point builds on cannot be used; nothing was written.
QString MissingChainMember(const QString& member, const QString& reason);
// A path chosen for a restore that the archive's point does not hold.
QString NothingAtPath(const QString& archive, const QString& path);
// Files on disk newer than their copies: the question before a restore in place, naming
// the first of them, and the line when they were kept.
QString NewerFilesQuestion(int count, const QStringList& firstFiles);
QString NewerFilesKept(int count);

} // namespace vst::extlog
