/*
 * Joins the task list, scheduler, run registry, monitor server and archive worker, and turns what
 * they report into signals for the windows. Once a second the scheduler ticks and may call back to
 * start a run; twice a second a progress snapshot is collected and emitted. Backup runs live in
 * the registry, several at a time if need be, but restores, tests and repairs share the single
 * slot extThread_, filled by StartWorker and emptied by ArchiveOperationEnded. Start must come
 * before any scheduled run, and Shutdown waits for the workers because they use this object's
 * members.
 */
#include "AppCore.h"

#include "ArcThread.h"
#include "ExtThread.h"
#include "HtmlLog.h"
#include "MonitorServer.h"
#include "Paths.h"
#include "PluginStages.h"
#include "ShellOps.h"
#include "UiPort.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace vst {

namespace {

constexpr int kProgressIntervalMs = 500;
const QString kBusyText = QStringLiteral("The task has started, please wait until it finished.");

RunProgress runProgressOf(const TArcThread& worker) {
    // Taken once, so the phase and the amounts below come from the same reading.
    const RunCounters counters = worker.Counters();
    RunProgress run;
    run.Percent = worker.Progress();
    run.Archive = worker.ArchiveFileName();
    run.CurrentFile = worker.CurrentFile();
    run.Phase = PhaseText(counters.Phase, counters.Target);
    run.BytesDone = counters.BytesDone;
    run.BytesTotal = counters.BytesTotal;
    run.FilesDone = counters.FilesDone;
    run.FilesTotal = counters.FilesTotal;
    // While scanning the totals grow: nothing is left to estimate against.
    if (counters.Phase != RunPhase::Scanning)
        run.SecondsLeft = SecondsLeft(counters.BytesDone, counters.BytesTotal, counters.PhaseMs);
    return run;
}

} // namespace

// The scheduler and the monitor keep working on the lists passed here. Both members are declared
// after those lists, so they are built later and destroyed earlier. The timers are only
// configured; Start sets them going.
AppCore::AppCore(bool mirrorLogOnStderr, QObject* parent)
    : QObject(parent), mirrorLog_(mirrorLogOnStderr), scheduler_(tasks_, *this),
      monitor_(std::make_unique<MonitorServer>(tasks_, options_, runs_)) {
    schedulerTimer_.setInterval(1000);
    connect(&schedulerTimer_, &QTimer::timeout, this, &AppCore::OnSchedulerTimer);
    progressTimer_.setInterval(kProgressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &AppCore::ReportProgress);
    connect(monitor_.get(), &MonitorServer::LogEntryWritten, this, &AppCore::LogWritten);
    ForwardTaskListSignals();
}

void AppCore::ForwardTaskListSignals() {
    connect(&tasks_, &TTasksList::TaskAboutToBeAdded, this, &AppCore::TaskAboutToBeAdded);
    connect(&tasks_, &TTasksList::TaskAdded, this, &AppCore::TaskAdded);
    connect(&tasks_, &TTasksList::TaskAboutToBeRemoved, this, [this](int row) {
        // Done while the list still holds the row, since At(row) must find the task for the
        // registry to let go of it. The windows hear of the removal afterwards.
        runs_.Forget(*tasks_.At(row));
        emit TaskAboutToBeRemoved(row);
    });
    connect(&tasks_, &TTasksList::TaskRemoved, this, &AppCore::TaskRemoved);
    connect(&tasks_, &TTasksList::TaskChanged, this, &AppCore::TaskChanged);
}

AppCore::~AppCore() {
    Shutdown();
}

void AppCore::Start() {
    plugins_.FindPlugins();
    plugins_.SortPlugins();
    tasks_.LoadAll();
    taskWatcher_.Start();
    sleepWatcher_.Start();
    schedulerTimer_.start();
    progressTimer_.start();
    options_.Load(SettingsFile());
    // A server that cannot start has warned through the UI port; start-up goes on.
    if (options_.WebEnabled())
        monitor_->StartMonitor();
    // Set last: a tick served earlier, for example while a warning is open, finds it false in
    // StartRegularRun and starts no scheduled run.
    started_ = true;
}

void AppCore::Shutdown() {
    if (!started_)
        return;
    // Cleared before anything else, because StopRuns processes events and one of them could
    // otherwise start a scheduled run. It also makes the destructor's call do nothing after an
    // explicit Shutdown.
    started_ = false;
    schedulerTimer_.stop();
    progressTimer_.stop();
    taskWatcher_.Stop();
    monitor_->StopMonitor();
    StopRuns();
    try {
        options_.Save(SettingsFile());
    } catch (const std::exception& error) {
        // A failed save is only logged, as an exception must not leave the destructor. The error
        // text is escaped because log messages are HTML.
        Log(QStringLiteral("The settings cannot be saved: %1")
                .arg(QString::fromLocal8Bit(error.what()).toHtmlEscaped()),
            LogError);
    }
}

void AppCore::StopRuns() {
    runs_.RequestStopAll();
    // Workers make synchronised calls to this thread on their way out: keep serving them.
    while (runs_.AnyRunning() || IsBusy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    // The loop above ends when no work is reported any more; this waits for the threads
    // themselves.
    runs_.WaitAll();
    // processEvents leaves deferred deletions pending, and the event loop may not run again to
    // carry them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool AppCore::IsBusy() const {
    return extThread_ || runs_.AnyBusy();
}

bool AppCore::ConfirmQuit() {
    return !IsBusy() ||
           Ui().AskYesNo(QStringLiteral("The task has started. Abort the current operation?"));
}

RunEnvironment AppCore::Environment() {
    // The run gets pointers to members of this object, so it must end before they are destroyed.
    return RunEnvironment{&options_, &plugins_, this, &runs_, &alerts_, {}, {}};
}

void AppCore::StartRegularRun(TSheldueLine* line, TTask& task) {
    // A tick that was already under way when shutdown began starts nothing more.
    if (!started_)
        return;
    StartRun(line, task, true, Environment());
    // The windows show the run from its first moment, not at the next tick.
    ReportProgress();
}

bool AppCore::RunNow(const QString& key) {
    TTask* task = FindTaskOrSayGone(key);
    return task && scheduler_.RunNow(*task);
}

void AppCore::RestoreInPlace(const QString& key, const QString& archive, bool reserveBackup,
                             const std::vector<std::string>& chosen) {
    TTask* task = FindTaskOrSayGone(key);
    if (!task)
        return;
    // An archive operation on any task blocks this one, but a backup run blocks only its own task.
    if (extThread_ || IsRunning(*task)) {
        Ui().ShowMessage(kBusyText, UiPort::Icon::Warning);
        return;
    }
    // The reserve run has no schedule line and passes false where a regular run passes true. The
    // restore worker is started right after it without looking at its outcome here; through
    // IsBackupRunning and LastBackupArchive the worker can ask about it.
    if (reserveBackup)
        StartRun(nullptr, *task, false, Environment());
    if (QFileInfo::exists(archive))
        StartWorker(*task, ArchiveOperations::RestoreInPlace, {archive}, std::nullopt, chosen);
}

bool AppCore::StartArchiveOperation(const QString& key, ArchiveOperations::Operation operation,
                                    const QStringList& archives,
                                    const std::optional<RestoreTarget>& target,
                                    const std::vector<std::string>& chosen) {
    TTask* task = FindTaskOrSayGone(key);
    if (!task)
        return false;
    // Checked before the task's own state because there is one slot for all tasks: while A is
    // being tested, a repair of B is refused, yet a backup of A would not stop it.
    if (extThread_) {
        Ui().ShowMessage(
            QStringLiteral("File: %1. Operation: %2. Please wait until it finished.")
                .arg(extThread_->CurrentArchive(), extThread_->OperationName().toLower()),
            UiPort::Icon::Warning);
        return false;
    }
    if (IsRunning(*task)) {
        Ui().ShowMessage(kBusyText, UiPort::Icon::Warning);
        return false;
    }
    // Archives that have disappeared since the window listed them are dropped: of a, b and c with
    // b gone, the worker gets a and c. If none is left it still starts, with an empty list, and
    // the answer is true.
    QStringList existing;
    for (const QString& archive : archives)
        if (QFileInfo::exists(archive))
            existing << archive;
    StartWorker(*task, operation, existing, target, chosen);
    return true;
}

void AppCore::DeleteArchives(const QString& key, const QStringList& archives) {
    bool deleted = false;
    for (const QString& archive : archives)
        if (QFileInfo::exists(archive) && RecycleFile(archive))
            deleted = true;
    // One signal covers the whole batch, and none is sent when every file was missing or stayed.
    if (deleted)
        emit ArchivesChanged(key);
}

bool AppCore::RefusedAsBusy(const TTask& task) const {
    if (!IsRunning(task) && !IsHeldByArchiveOperation(task))
        return false;
    Ui().ShowMessage(kBusyText, UiPort::Icon::Warning);
    return true;
}

bool AppCore::StartMonitor() {
    return monitor_->StartMonitor();
}

void AppCore::StopMonitor() {
    monitor_->StopMonitor();
}

void AppCore::RunWarningPlugins(TTask& task, int stageClass) {
    // The variables are filled first because the plug-ins are handed the task's own set.
    FillSysVars(task, options_);
    plugins_.RunPlugins(task.Vars, stageClass, nullptr);
}

bool AppCore::IsRunning(const TTask& task) const {
    return runs_.IsBusy(task);
}

bool AppCore::IsHeldByArchiveOperation(const TTask& task) const {
    // Compares the objects themselves, not their names.
    return extThread_ && &extThread_->Task() == &task;
}

void AppCore::StartWorker(TTask& task, ArchiveOperations::Operation operation,
                          const QStringList& archives, const std::optional<RestoreTarget>& target,
                          const std::vector<std::string>& chosen) {
    // Callers must have found extThread_ null: assigning over a running worker would lose track of
    // it, and its end would then be ignored.
    extThread_ = TExtThread::Start(task, TExtThread::Operation(operation), archives,
                                   options_.Threads(), *this, target, chosen);
    emit ArchiveOperationStarted(task.TaskName);
    ReportProgress();
}

void AppCore::ArchiveOperationEnded(TExtThread& worker) {
    // Only the worker in the slot may empty it.
    if (extThread_ != &worker)
        return;
    // Emptied before the report, so the snapshot no longer holds the operation when the windows
    // learn that it finished.
    extThread_ = nullptr;
    ReportProgress();
    emit ArchiveOperationFinished();
}

void AppCore::TaskRowChanged(TTask& task, const QString& status, const QString& detail) {
    emit TaskRowUpdated(task.TaskName, status, detail);
}

void AppCore::TaskListChanged() {
    emit TasksChanged();
}

void AppCore::ArchiveListChanged(TTask& task) {
    emit ArchivesChanged(task.TaskName);
}

// Takes entries that are already in the log, such as the monitor's, and only passes them on. Log
// is the one that writes.
void AppCore::LogWritten(const QString& message, int level) {
    emit LogEntryWritten(message, level);
    if (!mirrorLog_)
        return;
    std::fprintf(stderr, "vst: %s\n", qPrintable(PlainLogLine(message, level)));
}

void AppCore::Log(const QString& message, int level) {
    const bool written = WriteLog(message, true, level);
    LogWritten(message, level);
    // Goes straight to LogWritten: calling Log again would try the same unwritable log and
    // recurse.
    if (!written)
        LogWritten(LogNotWritten(), LogError);
}

void AppCore::OnSchedulerTimer() {
    scheduler_.Tick();
}

ProgressSnapshot AppCore::Progress() const {
    ProgressSnapshot progress;
    // Walks the task list, so a worker whose task has left the list is not shown.
    for (const auto& task : tasks_)
        if (const TArcThread* worker = runs_.Worker(*task))
            progress.Runs[task->TaskName] = runProgressOf(*worker);
    if (extThread_)
        progress.Operation =
            OperationProgress{extThread_->Progress(), extThread_->OperationName(),
                              extThread_->CurrentArchive(), extThread_->CurrentItem()};
    return progress;
}

bool AppCore::CanStop(const QString& key) const {
    const TTask* task = FindTask(key);
    return task && (IsRunning(*task) || IsHeldByArchiveOperation(*task));
}

void AppCore::StopTask(const QString& key) {
    const TTask* task = FindTask(key);
    if (!task)
        return;
    // Both are asked, since an in-place restore with a reserve backup can leave a task with a run
    // and an archive worker at once.
    runs_.RequestStopByUser(*task);
    if (IsHeldByArchiveOperation(*task))
        extThread_->RequestStop();
}

void AppCore::ReportProgress() {
    const ProgressSnapshot progress = Progress();
    const bool going = !progress.Runs.empty() || progress.Operation;
    // Idle ticks are news only once: the windows then clear what they showed.
    if (!going && !progressShown_)
        return;
    // Remembers whether the last report showed work. If a run ends between two ticks, the next
    // tick emits an empty snapshot and sets this to false, and the tick after that returns early.
    progressShown_ = going;
    emit ProgressChanged(progress);
}

} // namespace vst
