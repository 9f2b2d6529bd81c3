#pragma once

#include "ArchiveOperationHost.h"
#include "MonitorControl.h"
#include "Options.h"
#include "PluginsList.h"
#include "RestoreLayout.h"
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
#include <map>
#include <memory>
#include <optional>

namespace vst {

class MonitorServer;
struct RunEnvironment;

// What a backup run shows while it goes on.
struct RunProgress {
    double Percent = 0;
    QString Archive;
    QString CurrentFile;
    // "Starting", "Scanning", "Packing", "Verifying" or "Sending to ...".
    QString Phase;
    // Scanning counts what it found so far (the totals); the later phases count what
    // they did of their totals.
    std::uint64_t BytesDone = 0;
    std::uint64_t BytesTotal = 0;
    std::uint64_t FilesDone = 0;
    std::uint64_t FilesTotal = 0;
    // The phase's time left, once the rate so far means something.
    std::optional<std::int64_t> SecondsLeft;
};

// What the archive-operation worker shows while it goes on.
struct OperationProgress {
    double Percent = 0;
    QString Operation;
    QString Archive;
    QString Item;
};

// Everything that goes on, by task key; empty when idle.
struct ProgressSnapshot {
    std::map<QString, RunProgress> Runs;
    std::optional<OperationProgress> Operation;
};

// The running system without its windows: settings, tasks, scheduler and runs. The
// desktop window and headless mode both build on it.
class AppCore : public QObject,
                public SchedulerHooks,
                public RunHost,
                public ArchiveOperationHost,
                public MonitorControl {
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

    // For reading: the list changes only through the commands below and the reloads.
    const TTasksList& Tasks() const { return tasks_; }
    const TPluginsList& Plugins() const { return plugins_; }
    OptionsList& Options() { return options_; }
    TaskFolderWatcher& TaskWatcher() { return taskWatcher_; }
    // The task of the key (its file name), for use at once; null when it is gone.
    TTask* FindTask(const QString& key) const { return tasks_.ByKey(key); }
    // The same, but a task that is gone is reported to the user who asked for it.
    TTask* FindTaskOrSayGone(const QString& key) const;

    // Writes a log entry the user must see and tells the windows (headless: standard
    // error); a log that cannot be written is said the same way.
    void Log(const QString& message, int level);
    // The main window shows the task view: its rows then follow every file a run packs.
    void SetTaskRowsShown(bool shown) { taskRowsShown_ = shown; }

    // The windows' commands. Each names its task by key and looks it up when it acts; a
    // task that is gone or busy is refused, the user told through the UI port.
    // Starts a backup run by hand; true when started.
    bool RunNow(const QString& key);
    // Restores the archive in place, after a reserve backup when asked: a backup run
    // without plug-ins or trim of the backup directory that never replaces an archive.
    // chosen: the stored paths a restore takes (a folder with all below it); none for all.
    void RestoreInPlace(const QString& key, const QString& archive, bool reserveBackup,
                        const std::vector<std::string>& Chosen = {});
    // Restore to a folder, test or repair of those of the archives that exist; true when
    // the worker started. A restore to a folder writes where the target says (the window
    // asks first); without one the worker asks for the folder and keeps full paths.
    bool StartArchiveOperation(const QString& key, ArchiveOperations::Operation operation,
                               const QStringList& archives,
                               const std::optional<RestoreTarget>& target = std::nullopt,
                               const std::vector<std::string>& Chosen = {});
    // Asks for each of the task's archives that exist, moves it to the Trash and tells
    // the windows when any went.
    void DeleteArchives(const QString& key, const QStringList& archives);
    // What goes on now, as ProgressChanged tells it every 500 ms.
    ProgressSnapshot Progress() const;
    // Something of the task goes on: a backup run or the archive-operation worker.
    bool CanStop(const QString& key) const;
    // Stops what goes on for the task at its next safe point: a run ends with "Errors"
    // and a log line saying the user stopped it; a restore, test or repair reports it.
    void StopTask(const QString& key);

    // Task commands (AppCoreTasks.cpp). A task file that cannot be written is shown
    // through the UI port and the command returns false.
    // Writes the new task's file and adds it to the list.
    bool AddTask(std::unique_ptr<TTask>& task);
    // Writes an edited task's file; under a new name the old file goes once the new one
    // is written. A failed write brings the task back to what its file holds.
    bool StoreEditedTask(TTask& task, const QString& oldName);
    // Gives the task a new password and writes its file; a file that cannot be written
    // is shown and the task keeps its old password.
    bool ChangePassword(const QString& key, const QString& password);
    // The task was changed and stored elsewhere (its password, by its dialog).
    void TaskStored(const TTask& task) { tasks_.NoteChanged(task); }
    // Asks, moves the task file to the Trash and drops the task; false when it stays.
    bool DeleteTask(const QString& key);
    // Copies each task's file under the next free name, keeping its date, and reloads;
    // refused while any task is busy.
    void DuplicateTasks(const QStringList& keys);
    // Reads the task files again (the folder watcher, after changes from outside).
    void ReloadTasks() { tasks_.LoadAll(); }
    // A backup run or the archive-operation worker holds the task; the user is told.
    bool RefusedAsBusy(const TTask& task) const;

    // A repair that cannot write an entry asks the user through the UI port instead of
    // giving up (the desktop program, which has someone to ask).
    static void AskUserOnArchiveFailures() { ConnectFailurePromptToUi(); }

    // MonitorControl: the settings dialog switches the server.
    bool StartMonitor() override;
    void StopMonitor() override;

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
    // The task list's rows, as a model source announces them.
    void TaskAboutToBeAdded(int row);
    void TaskAdded(int row);
    void TaskAboutToBeRemoved(int row);
    void TaskRemoved(int row);
    void TaskChanged(int row);
    // Every 500 ms while something goes on, and once more when all has ended.
    void ProgressChanged(const vst::ProgressSnapshot& progress);

private:
    RunEnvironment Environment();
    void OnSchedulerTimer();
    void ForwardTaskListSignals();
    void ReportProgress();
    void StartWorker(TTask& task, ArchiveOperations::Operation operation,
                     const QStringList& archives,
                     const std::optional<RestoreTarget>& target = std::nullopt,
                     const std::vector<std::string>& chosen = {});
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
    QTimer progressTimer_;
    bool progressShown_ = false;
    std::unique_ptr<MonitorServer> monitor_;
    TExtThread* extThread_ = nullptr;
    TaskFolderWatcher taskWatcher_{*this};
    bool started_ = false;
};

} // namespace vst
