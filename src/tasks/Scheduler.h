#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <map>

namespace vst {

class TTask;
class TTasksList;
struct TSheldueLine;

// What a tick needs from the rest of the program: starting runs, the warning's plug-in
// stages, and whether a backup run or the archive-operation worker holds a task.
class SchedulerHooks {
public:
    virtual ~SchedulerHooks() = default;
    // StartRun of a regular run, held by the line (scheduled) or the task (by hand).
    virtual void StartRegularRun(TSheldueLine* line, TTask& task) = 0;
    // FillSysVars, then the plug-ins of stage class 1 or 5 without a worker.
    virtual void RunWarningPlugins(TTask& task, int stageClass) = 0;
    // A backup run of the task, started by hand or by a schedule line, goes on.
    virtual bool IsRunning(const TTask& task) const = 0;
    virtual bool IsHeldByArchiveOperation(const TTask& task) const = 0;
    // Scheduled times that passed unseen (program not running, machine asleep) run once
    // at the next tick, even past the catch-up window.
    virtual bool CatchUpMissedRuns() const { return false; }
};

// The due-time test: a candidate time (yesterday, today or tomorrow at a line's time)
// less the lead minutes lies after the last run's start and before now, and now is
// within the catch-up window after it. Whether a run goes on is the caller's question.
bool IsDue(const TTask& task, int leadMinutes, const QDateTime& now);

// The latest time a line of the task was due at or after from (when valid), after the
// task's last run and before now; invalid when there is none.
QDateTime LastMissedTime(const TTask& task, const QDateTime& from, const QDateTime& now);

// A task is busy while a run of it goes on or the archive-operation worker holds it.
bool IsBusy(const TTask& task, const SchedulerHooks& hooks);

class TaskScheduler {
public:
    TaskScheduler(TTasksList& tasks, SchedulerHooks& hooks) : tasks_(tasks), hooks_(hooks) {}

    // One tick: starts at most one run or gives at most one warning. Never throws.
    void Tick();
    // Starts a run by hand; a busy task is refused with a message. Returns true when started.
    bool RunNow(TTask& task);
    // The machine is about to sleep (true) or has woken (false), as logind says.
    void NoteSleep(bool starting);

    static constexpr int WarningPauseMs = 3500;
    // A longer gap between two ticks means the clock jumped: the machine slept.
    static constexpr qint64 WakeGapMs = 60000;

private:
    // True when the tick ends at this task.
    bool TickTask(TTask& task, const QDateTime& now);
    void GiveWarning(TTask& task, TSheldueLine& first);
    // After the tick that gave the warning: the box, stage 5 and the pause.
    void ShowWarning(const QString& taskName, const QString& text);
    // The first tick, a tick after a wake: which tasks missed a time meanwhile.
    void NoteUnseenTimes(const QDateTime& now);
    bool OwesMissedRun(const TTask& task);

    TTasksList& tasks_;
    SchedulerHooks& hooks_;
    QDateTime lastTick_;
    QDateTime sleepFrom_;
    bool woke_ = false;
    std::map<QString, QDateTime> missed_; // task name: a time it missed unseen
    QObject warnings_; // the context of warnings still to be shown; they go with it
};

} // namespace vst
