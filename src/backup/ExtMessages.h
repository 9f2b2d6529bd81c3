#pragma once

#include <QString>

namespace vst::extlog {

// The report lines of the archive-operation worker. File names are not HTML-escaped:
// these lines go to the messages window and a terminal, which escape control characters.
QString ReserveBackupWaited(const QString& task);
QString ReserveBackupDone(const QString& task);
QString Result(const QString& archive, const QString& operation, const QString& result);
QString WrongPassword(const QString& file);          // refused before a restore, or for an entry
QString ArchiveWithWrongPasswords(const QString& archive); // a test met refused passwords
QString EntryFailure(const QString& entry, const QString& message);

} // namespace vst::extlog
