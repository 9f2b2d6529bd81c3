#include "AppCore.h"

#include "Paths.h"
#include "PluginStages.h"
#include "UiPort.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace vst {

AppCore::AppCore(bool mirrorLogOnStderr, QObject* parent)
    : QObject(parent), mirrorLog_(mirrorLogOnStderr), scheduler_(tasks_, *this),
      monitor_(tasks_, options_) {
    schedulerTimer_.setInterval(1000);
    connect(&schedulerTimer_, &QTimer::timeout, this, &AppCore::OnSchedulerTimer);
}

AppCore::~AppCore() {
    Shutdown();
}

void AppCore::Start() {
    plugins_.FindPlugins();
    plugins_.SortPlugins();
    tasks_.LoadAll();
    taskWatcher_.Start();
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
        std::fprintf(stderr, "vst: %s\n", error.what());
    }
}

void AppCore::StopRuns() {
    for (const QPointer<TArcThread>& run : runs_)
        if (run)
            run->RequestStop();
    const auto running = [this] {
        const bool anyRun =
            std::any_of(runs_.begin(), runs_.end(),
                        [](const QPointer<TArcThread>& run) { return run && !run->isFinished(); });
        return anyRun || IsBusy();
    };
    // Workers make synchronised calls to this thread on their way out: keep serving them.
    while (running()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    for (const QPointer<TArcThread>& run : runs_)
        if (run)
            run->wait();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runs_.clear();
}

bool AppCore::IsBusy() const {
    if (extThread_)
        return true;
    for (const auto& task : tasks_)
        if (task->HasRunningWorker() || IsHeldByArchiveOperation(*task))
            return true;
    return false;
}

bool AppCore::ConfirmQuit() {
    return !IsBusy() ||
           Ui().AskYesNo(QStringLiteral("The task has started. Abort the current operation?"));
}

RunEnvironment AppCore::Environment() {
    return RunEnvironment{&options_, &plugins_, this};
}

void AppCore::StartRegularRun(TSheldueLine* line, TTask& task) {
    // A tick that was already under way when shutdown began starts nothing more.
    if (!started_)
        return;
    std::erase_if(runs_, [](const QPointer<TArcThread>& run) { return run.isNull(); });
    runs_.emplace_back(StartRun(line, task, true, Environment()));
}

void AppCore::RunWarningPlugins(TTask& task, int stageClass) {
    FillSysVars(task, options_);
    plugins_.RunPlugins(task.Vars, stageClass, nullptr);
}

bool AppCore::IsHeldByArchiveOperation(const TTask& task) const {
    return extThread_ && &extThread_->Task() == &task;
}

bool AppCore::StartArchiveOperation(TTask& task, TExtThread::Operation operation,
                                    const QStringList& archives) {
    if (extThread_)
        return false;
    extThread_ = TExtThread::Start(task, operation, archives, *this);
    emit ArchiveOperationStarted(&task);
    return true;
}

void AppCore::ArchiveOperationEnded(TExtThread& worker) {
    if (extThread_ != &worker)
        return;
    extThread_ = nullptr;
    emit ArchiveOperationFinished();
}

void AppCore::TaskRowChanged(TTask& task, const QString& status, const QString& detail) {
    emit TaskRowUpdated(&task, status, detail);
}

void AppCore::TaskListChanged() { emit TasksChanged(); }

void AppCore::ArchiveListChanged(TTask& task) { emit ArchivesChanged(&task); }

void AppCore::LogWritten(const QString& message, int level) {
    emit LogEntryWritten(message, level);
    if (!mirrorLog_)
        return;
    std::fprintf(stderr, "vst: %s\n", qPrintable(PlainLogLine(message, level)));
}

void AppCore::OnSchedulerTimer() {
    scheduler_.Tick();
}

} // namespace vst
