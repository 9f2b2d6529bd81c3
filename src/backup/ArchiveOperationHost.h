#pragma once

#include <QString>

namespace vst {

class TExtThread;
class TTask;

// The operations of the archive-operation worker, known to callers that never see it.
struct ArchiveOperations {
    enum Operation { RestoreInPlace = 1, RestoreToFolder = 2, Test = 3, Repair = 4 };
};

// What the archive-operation worker needs from the program's windows, on the main thread.
class ArchiveOperationHost {
public:
    virtual ~ArchiveOperationHost() = default;
    // The worker's very last step: the program drops its reference to it.
    virtual void ArchiveOperationEnded(TExtThread& worker) = 0;
    // A repair wrote a new archive: the archive view refills itself.
    virtual void ArchiveListChanged(TTask& task) = 0;
    // A backup run of the task goes on (a reserve backup before a restore in place).
    virtual bool IsBackupRunning(const TTask& task) const = 0;
    // The archive the task's last backup run wrote; empty when unknown.
    virtual QString LastBackupArchive(const TTask&) const { return {}; }
};

// Routes the engine's failure prompt (a failure no handler takes, such as a repair that
// cannot write its target) to the installed UI port's Abort/Retry/Ignore question. The
// desktop program connects it with its windows; without it such a failure aborts.
void ConnectFailurePromptToUi();

} // namespace vst
