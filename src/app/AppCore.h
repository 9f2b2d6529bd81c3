#pragma once

#include "ArcThread.h"
#include "ExtThread.h"
#include "MonitorServer.h"
#include "Options.h"
#include "PluginsList.h"
#include "RunAlerts.h"
#include "RunHost.h"
#include "RunRegistry.h"
#include "Scheduler.h"
#include "SleepWatcher.h"
#include "TaskFolderWatcher.h"
#include "TasksList.h"

#include <QObject>
#include <QTimer>

#include <atomic>

namespace vst {

// The running system without its windows: settings, tasks, scheduler and runs. The
// desktop window and headless mode both build on it.
class AppCore : public QObject, public SchedulerHooks, public RunHost, public ArchiveOperationHost {
    Q_OBJECT
public:
    explicit AppCore(bool mirrorLogOnStderr, QObject* parent = nullptr);
    ~AppCore() override;

    // Loads plug-ins, tasks and settings in the start-up order and starts the scheduler.
    void Start();
    // Stops running workers at a safe point, waits until their threads have ended, and
    // saves the settings. No run starts after it.
    void Shutdown();
    // A run or an archive operation is going on: quitting needs the user's consent.
    bool IsBusy() const;
    // Whether the program may end now: yes when idle, else the user is asked.
    bool ConfirmQuit();

    TTasksList& Tasks() { return tasks_; }
    const TPluginsList& Plugins() const { return plugins_; }
    OptionsList& Options() { return options_; }
    TaskScheduler& Scheduler() { return scheduler_; }
    MonitorServer& Monitor() { return monitor_; }
    TaskFolderWatcher& TaskWatcher() { return taskWatcher_; }
    const RunRegistry& Runs() const { return runs_; }
    RunEnvironment Environment();

    // Writes a log entry the user must see and tells the windows (headless: standard
    // error); a log that cannot be written is said the same way.
    void Log(const QString& message, int level);
    // The main window shows the task view: its rows then follow every file a run packs.
    void SetTaskRowsShown(bool shown) { taskRowsShown_ = shown; }

    // The backup run before a restore in place: no plug-ins, no trim of the backup
    // directory, and it never replaces an archive.
    void StartReserveBackup(TTask& task);
    // Starts the archive-operation worker; false when one is already working.
    bool StartArchiveOperation(TTask& task, TExtThread::Operation operation,
                               const QStringList& archives);
    TExtThread* ArchiveOperation() const { return extThread_; }

    // SchedulerHooks
    void StartRegularRun(TSheldueLine* line, TTask& task) override;
    void RunWarningPlugins(TTask& task, int stageClass) override;
    bool IsRunning(const TTask& task) const override;
    bool IsHeldByArchiveOperation(const TTask& task) const override;
    bool CatchUpMissedRuns() const override { return options_.CatchUpMissedRuns(); }

    // RunHost
    void TaskRowChanged(TTask& task, const QString& status, const QString& detail) override;
    void TaskListChanged() override;
    void LogWritten(const QString& message, int level) override;
    void ArchiveListChanged(TTask& task) override;
    bool WantsFileProgress() const override { return taskRowsShown_; }

    // ArchiveOperationHost
    void ArchiveOperationEnded(TExtThread& worker) override;
    bool IsBackupRunning(const TTask& task) const override { return runs_.IsBusy(task); }
    QString LastBackupArchive(const TTask& task) const override { return runs_.LastArchive(task); }

signals:
    // What the windows watch; all on the main thread. Tasks are named by their key, the
    // task file's name. The task list itself announces adds, removals and reloads.
    void TasksChanged();
    void TaskRowUpdated(const QString& key, const QString& status, const QString& detail);
    void ArchivesChanged(const QString& key);
    void ArchiveOperationStarted(const QString& key);
    void ArchiveOperationFinished();
    void LogEntryWritten(const QString& message, int level);

private:
    void OnSchedulerTimer();
    // Asks every run to stop and serves their synchronised calls until each thread ended.
    void StopRuns();

    bool mirrorLog_;
    TPluginsList plugins_;
    TTasksList tasks_;
    OptionsList options_;
    RunAlerts alerts_{options_};
    // Every run started in this program, also after it let go of its task: a worker still
    // has work to do (the task row, the log) then.
    RunRegistry runs_;
    std::atomic<bool> taskRowsShown_{false};
    TaskScheduler scheduler_;
    SleepWatcher sleepWatcher_{scheduler_};
    QTimer schedulerTimer_;
    MonitorServer monitor_;
    TExtThread* extThread_ = nullptr;
    TaskFolderWatcher taskWatcher_{*this};
    bool started_ = false;
};

} // namespace vst
