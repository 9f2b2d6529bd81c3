#pragma once

#include <QString>

namespace vst::runlog {

// The log lines of a backup run. Paths and engine texts have their control characters
// escaped and are HTML-escaped here, since the log is HTML and keeps the markup of the
// program's own texts.
QString Started(const QString& task);                               // level 0
QString DoneWithErrors(const QString& task, int count);             // level 1
QString DoneWithoutErrors(const QString& task);                     // level 0
QString SendToStarted(const QString& task, const QString& folder);  // level 0
QString SendToMissing(const QString& task, const QString& folder);  // level 1
QString SendToFinished(const QString& task, const QString& folder); // level 0
// The reason is the system's own text ("No space left on device").
QString SendToFailed(const QString& task, const QString& folder, const QString& reason); // level 2
QString FileFailure(int nativeError, int errorCode, const QString& message);             // level 2
QString PluginErrors(int count);                                                         // level 1
QString RunFailed(const QString& task, const QString& reason);                           // level 2

// Lines of our own, for what the described texts have no words for.
QString RunningElsewhere(const QString& task);                          // level 1
QString PasswordUnreadable(const QString& task, const QString& reason); // level 2
QString TaskFileNotWritten(const QString& task, const QString& reason); // level 2
QString TaskFileRemoved(const QString& task);                           // level 1
QString NothingMatched(const QString& task, const QString& entry);      // level 1
QString FolderUnreadable(const QString& task, const QString& folder,
                         const QString& reason);                          // level 1
QString PreviousArchiveKept(const QString& task, const QString& archive); // level 1
QString ReserveBackupBeside(const QString& task, const QString& archive); // level 0
QString LeftoverRemoved(const QString& task, const QString& file);        // level 0
QString SizeLimitDeleted(const QString& task, const QString& file);       // level 0
QString KeepRulesDeleted(const QString& task, const QString& file);       // level 0
QString KeepRulesNotApplied(const QString& task);                         // level 0
QString OffsiteFailed(const QString& task, const QString& target,
                      const QString& reason); // level 1
QString OffsiteNotTidied(const QString& task, const QString& target,
                         const QString& reason); // level 1
QString VerifyFailed(const QString& task, const QString& entry,
                     const QString& reason);                             // level 2
QString AlertCommandFailed(const QString& task, const QString& command); // level 1
QString StoppedByUser(const QString& task);                              // level 1
// Incremental and differential runs.
QString ChainMemberMissing(const QString& task, const QString& archive); // level 1
QString ChainMemberDamaged(const QString& task, const QString& archive,
                           const QString& reason);                              // level 1
QString ChainFullTooOld(const QString& task, const QString& archive, int days); // level 0
QString ChainAtItsLongest(const QString& task, int archives);                   // level 0
QString ArchiveNameTaken(const QString& task, const QString& archive);          // level 2
QString NewestChainOverLimit(const QString& task);                              // level 1

} // namespace vst::runlog
