#include "AppCore.h"

#include "HtmlLog.h"
#include "Paths.h"
#include "PluginStages.h"
#include "UiPort.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace vst {

AppCore::AppCore(bool mirrorLogOnStderr, QObject* parent)
    : QObject(parent), mirrorLog_(mirrorLogOnStderr), scheduler_(tasks_, *this),
      monitor_(tasks_, options_, runs_) {
    schedulerTimer_.setInterval(1000);
    connect(&schedulerTimer_, &QTimer::timeout, this, &AppCore::OnSchedulerTimer);
    connect(&monitor_, &MonitorServer::LogEntryWritten, this, &AppCore::LogWritten);
    connect(&tasks_, &TTasksList::TaskAboutToBeRemoved, this,
            [this](int row) { runs_.Forget(*tasks_.At(row)); });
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
    options_.Load(SettingsFile());
    // A server that cannot start has warned through the UI port; start-up goes on.
    if (options_.WebEnabled())
        monitor_.StartMonitor();
    started_ = true;
}

void AppCore::Shutdown() {
    if (!started_)
        return;
    started_ = false;
    schedulerTimer_.stop();
    taskWatcher_.Stop();
    monitor_.StopMonitor();
    StopRuns();
    try {
        options_.Save(SettingsFile());
    } catch (const std::exception& error) {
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
    runs_.WaitAll();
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
    return RunEnvironment{&options_, &plugins_, this, &runs_, &alerts_, {}};
}

void AppCore::StartRegularRun(TSheldueLine* line, TTask& task) {
    // A tick that was already under way when shutdown began starts nothing more.
    if (!started_)
        return;
    StartRun(line, task, true, Environment());
}

void AppCore::StartReserveBackup(TTask& task) {
    StartRun(nullptr, task, false, Environment());
}

void AppCore::RunWarningPlugins(TTask& task, int stageClass) {
    FillSysVars(task, options_);
    plugins_.RunPlugins(task.Vars, stageClass, nullptr);
}

bool AppCore::IsRunning(const TTask& task) const {
    return runs_.IsBusy(task);
}

bool AppCore::IsHeldByArchiveOperation(const TTask& task) const {
    return extThread_ && &extThread_->Task() == &task;
}

bool AppCore::StartArchiveOperation(TTask& task, TExtThread::Operation operation,
                                    const QStringList& archives) {
    if (extThread_)
        return false;
    extThread_ = TExtThread::Start(task, operation, archives, options_.Threads(), *this);
    emit ArchiveOperationStarted(task.TaskName);
    return true;
}

void AppCore::ArchiveOperationEnded(TExtThread& worker) {
    if (extThread_ != &worker)
        return;
    extThread_ = nullptr;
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

void AppCore::LogWritten(const QString& message, int level) {
    emit LogEntryWritten(message, level);
    if (!mirrorLog_)
        return;
    std::fprintf(stderr, "vst: %s\n", qPrintable(PlainLogLine(message, level)));
}

void AppCore::Log(const QString& message, int level) {
    const bool written = WriteLog(message, true, level);
    LogWritten(message, level);
    if (!written)
        LogWritten(LogNotWritten(), LogError);
}

void AppCore::OnSchedulerTimer() {
    scheduler_.Tick();
}

} // namespace vst
