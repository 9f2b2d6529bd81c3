#pragma once

#include <QString>

namespace vst {

// The date and time suffix of an archive name for date format index 0..9 (the task's
// DTFormat) at the current time; any other index gives an empty suffix.
QString DateSuffix(int format);

// What a date format means for the collection, in one sentence for the user: how many
// archives its names allow, and which runs replace an archive. chained: the task's runs
// make a chain (Mode 1 or 2), whose members no run replaces.
QString DateFormatMeaning(int format, bool chained = false);

// TargetPath/ArcName + DateSuffix + ".zip": the file a backup run writes.
QString ArchiveFileName(const QString& targetPath, const QString& arcName, int format);

// ArcName + one "?" per character of the current DateSuffix + ".zip": finds a task's
// archives in its backup directory (those written under the same date format).
QString ArchiveMask(const QString& arcName, int format);

// Where a reserve backup goes when its regular name is taken: beside it, as
// "<name> reserve backup.zip", then "<name> reserve backup 2.zip" and on. No task's
// archive mask matches these names, so the collection of the task leaves them alone.
QString ReserveBackupName(const QString& regularFile, int number);

} // namespace vst
