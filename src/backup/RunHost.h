#pragma once

#include <QString>

namespace vst {

class TTask;

// What a backup run tells the program's windows, on the main thread. The desktop window
// updates its rows and views; headless the defaults do nothing.
class RunHost {
public:
    virtual ~RunHost() = default;
    // The task's row: the "Status" and "Backup directory" columns.
    virtual void TaskRowChanged(TTask& task, const QString& status, const QString& detail);
    virtual void TaskListChanged();
    virtual void ArchiveListChanged(TTask& task);
    // Called after every log entry a run writes (headless mirrors it on standard error).
    virtual void LogWritten(const QString& message, int level);
    // A file could not be packed; its log line was just written.
    virtual void FileFailed(const QString& fileName);
    // Whether the row also hears of every file packed (as the "Backup directory" text).
    // Asked on the worker's thread for every file: answer without locking.
    virtual bool WantsFileProgress() const;
};

// A log entry as one plain line for a terminal: "info: ...", "warning: ...", "error: ...",
// with the markup removed and entities turned back into characters.
QString PlainLogLine(const QString& message, int level);

} // namespace vst
