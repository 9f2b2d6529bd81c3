#include "Scheduler.h"

#include "Clock.h"
#include "TasksList.h"
#include "UiPort.h"
#include "WaitProcessing.h"

namespace vst {
namespace {

// 0.02084 day: 30 minutes and 0.576 seconds.
constexpr qint64 catchUpWindowMs = 1800576;

bool matches(const TSheldueLine& line, const QDate& day) {
    return (line.Day == 0 || line.Day == day.day()) &&
           (line.Weekday == 0 || line.Weekday == day.dayOfWeek()) &&
           (line.Month == 0 || line.Month == day.month());
}

bool candidateDue(const QDateTime& candidate, qint64 leadMs, const QDateTime& lastRun,
                  const QDateTime& now) {
    const QDateTime opens = candidate.addMSecs(-leadMs);
    return opens > lastRun && opens < now && candidate.msecsTo(now) - leadMs < catchUpWindowMs;
}

} // namespace

bool IsDue(const TTask& task, int leadMinutes, const QDateTime& now) {
    const qint64 leadMs = qint64{leadMinutes} * 60000;
    for (const auto& line : task.Schedule) {
        if (!line->Enabled)
            continue;
        const QTime time(line->Time.hour(), line->Time.minute(), line->Time.second());
        for (int offset = -1; offset <= 1; ++offset) {
            const QDate day = now.date().addDays(offset);
            if (matches(*line, day) &&
                candidateDue(QDateTime(day, time), leadMs, task.PDateTime, now))
                return true;
        }
    }
    return false;
}

bool IsBusy(const TTask& task, const SchedulerHooks& hooks) {
    return hooks.IsRunning(task) || hooks.IsHeldByArchiveOperation(task);
}

void TaskScheduler::Tick() {
    // Whatever goes wrong ends this tick only, neither shown nor logged; the next tick
    // starts afresh.
    try {
        for (int i = 0; i < tasks_.Count(); ++i)
            if (TickTask(*tasks_.At(i)))
                return;
    } catch (...) {
    }
}

bool TaskScheduler::TickTask(TTask& task) {
    if (task.Editing || IsBusy(task, hooks_) || task.Schedule.empty())
        return false;
    TSheldueLine& first = *task.Schedule.front();
    const QDateTime now = CurrentDateTime();
    if (IsDue(task, 0, now)) {
        hooks_.StartRegularRun(&first, task);
        first.WarningShown = false;
        return true;
    }
    if (task.IsWarning && !first.WarningShown && IsDue(task, task.MinWarning, now)) {
        GiveWarning(task, first);
        return true;
    }
    return false;
}

void TaskScheduler::GiveWarning(TTask& task, TSheldueLine& first) {
    hooks_.RunWarningPlugins(task, 1);
    // Set before the box opens: ticks that run while it is shown must not warn again.
    first.WarningShown = true;
    Ui().ShowMessage(task.TextWarning.join(QLatin1Char('\n')), UiPort::Icon::Information);
    hooks_.RunWarningPlugins(task, 5);
    WaitProcessing(WarningPauseMs);
}

bool TaskScheduler::RunNow(TTask& task) {
    if (IsBusy(task, hooks_)) {
        Ui().ShowMessage(QStringLiteral("The task has started, please wait until it finished!"),
                         UiPort::Icon::Warning);
        return false;
    }
    hooks_.StartRegularRun(nullptr, task);
    return true;
}

} // namespace vst
