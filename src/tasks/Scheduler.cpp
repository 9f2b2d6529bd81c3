#include "Scheduler.h"

#include "AtomicFile.h"
#include "Clock.h"
#include "HtmlLog.h"
#include "LocaleFormat.h"
#include "TasksList.h"
#include "UiPort.h"
#include "WaitProcessing.h"

#include <algorithm>

namespace vst {
namespace {

// 0.02084 day: 30 minutes and 0.576 seconds.
constexpr qint64 catchUpWindowMs = 1800576;
// How far back a missed time is looked for: a line for 29 February needs four years.
constexpr int kMissedSearchDays = 4 * 366 + 1;

bool matches(const TSheldueLine& line, const QDate& day) {
    return (line.Day == 0 || line.Day == day.day()) &&
           (line.Weekday == 0 || line.Weekday == day.dayOfWeek()) &&
           (line.Month == 0 || line.Month == day.month());
}

QDateTime candidate(const TSheldueLine& line, const QDate& day) {
    return QDateTime(day, QTime(line.Time.hour(), line.Time.minute(), line.Time.second()));
}

bool candidateDue(const QDateTime& candidate, qint64 leadMs, const QDateTime& lastRun,
                  const QDateTime& now) {
    const QDateTime opens = candidate.addMSecs(-leadMs);
    return opens > lastRun && opens < now && candidate.msecsTo(now) - leadMs < catchUpWindowMs;
}

// A last run later than now means the clock was set back; every time would wait until the
// clock passed it again. The present time takes its place, once, and the log says so.
void correctFutureLastRun(TTask& task, const QDateTime& now) {
    if (task.PDateTime <= now)
        return;
    QString message = QStringLiteral("Task: \"%1\". The last run is recorded at %2, later than "
                                     "the present time: the clock was set back. The schedule "
                                     "goes on from %3.")
                          .arg(task.TaskName.toHtmlEscaped(), FormatDateTime(task.PDateTime),
                               FormatDateTime(now));
    try {
        task.WriteLastRunTime(now);
    } catch (const FileWriteError& error) {
        message += QStringLiteral(" The task file cannot be written: %1.")
                       .arg(QString::fromLocal8Bit(error.what()).toHtmlEscaped());
    }
    WriteLog(message, true, LogWarning);
}

} // namespace

bool IsDue(const TTask& task, int leadMinutes, const QDateTime& now) {
    const qint64 leadMs = qint64{leadMinutes} * 60000;
    for (const auto& line : task.Schedule) {
        if (!line->Enabled)
            continue;
        for (int offset = -1; offset <= 1; ++offset) {
            const QDate day = now.date().addDays(offset);
            if (matches(*line, day) &&
                candidateDue(candidate(*line, day), leadMs, task.PDateTime, now))
                return true;
        }
    }
    return false;
}

QDateTime LastMissedTime(const TTask& task, const QDateTime& from, const QDateTime& now) {
    const QDate oldest = std::max(from.isValid() ? from.date() : task.PDateTime.date(),
                                  now.date().addDays(-kMissedSearchDays));
    for (QDate day = now.date(); day >= oldest; day = day.addDays(-1)) {
        QDateTime latest;
        for (const auto& line : task.Schedule) {
            if (!line->Enabled || !matches(*line, day))
                continue;
            const QDateTime time = candidate(*line, day);
            if (time > task.PDateTime && time < now && (!from.isValid() || time >= from) &&
                (!latest.isValid() || time > latest))
                latest = time;
        }
        if (latest.isValid())
            return latest;
    }
    return {};
}

bool IsBusy(const TTask& task, const SchedulerHooks& hooks) {
    return hooks.IsRunning(task) || hooks.IsHeldByArchiveOperation(task);
}

void TaskScheduler::Tick() {
    // Whatever goes wrong ends this tick only, neither shown nor logged; the next tick
    // starts afresh.
    try {
        const QDateTime now = CurrentDateTime();
        NoteUnseenTimes(now);
        for (int i = 0; i < tasks_.Count(); ++i)
            if (TickTask(*tasks_.At(i), now))
                return;
    } catch (...) {
    }
}

void TaskScheduler::NoteSleep(bool starting) {
    if (starting)
        sleepFrom_ = CurrentDateTime();
    else
        woke_ = true;
}

void TaskScheduler::NoteUnseenTimes(const QDateTime& now) {
    // Before the first tick the program was not running: every time since a task's last
    // run went unseen (an invalid start says so).
    const bool first = !lastTick_.isValid();
    bool unseen = first;
    QDateTime from;
    if (!first && lastTick_.msecsTo(now) > WakeGapMs) {
        unseen = true;
        from = lastTick_;
    }
    if (!first && woke_) {
        const QDateTime slept =
            sleepFrom_.isValid() && sleepFrom_ < lastTick_ ? sleepFrom_ : lastTick_;
        from = unseen ? std::min(from, slept) : slept;
        unseen = true;
    }
    lastTick_ = now;
    woke_ = false;
    sleepFrom_ = QDateTime();
    if (!unseen || !hooks_.CatchUpMissedRuns())
        return;
    for (int i = 0; i < tasks_.Count(); ++i) {
        const TTask& task = *tasks_.At(i);
        const QDateTime missed = LastMissedTime(task, from, now);
        if (missed.isValid())
            missed_[task.TaskName] = missed;
    }
}

bool TaskScheduler::OwesMissedRun(const TTask& task) {
    const auto missed = missed_.find(task.TaskName);
    if (missed == missed_.end())
        return false;
    // A run since the missed time (by hand, say) made up for it.
    if (!hooks_.CatchUpMissedRuns() || missed->second <= task.PDateTime) {
        missed_.erase(missed);
        return false;
    }
    return true;
}

bool TaskScheduler::TickTask(TTask& task, const QDateTime& now) {
    if (task.Editing || IsBusy(task, hooks_) || task.Schedule.empty())
        return false;
    correctFutureLastRun(task, now);
    TSheldueLine& first = *task.Schedule.front();
    if (IsDue(task, 0, now) || OwesMissedRun(task)) {
        missed_.erase(task.TaskName);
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
    // The box opens once this tick has ended: a timer does not fire again while its own
    // slot is still running, and the run must start at its time while the box is open.
    QMetaObject::invokeMethod(
        &warnings_,
        [this, name = task.TaskName, text = task.TextWarning.join(QLatin1Char('\n'))] {
            ShowWarning(name, text);
        },
        Qt::QueuedConnection);
}

void TaskScheduler::ShowWarning(const QString& taskName, const QString& text) {
    // As in a tick, whatever goes wrong ends the warning only.
    try {
        Ui().ShowMessage(text, UiPort::Icon::Information);
        // The task list may have been reloaded while the box was open.
        if (TTask* task = tasks_.Find(taskName))
            hooks_.RunWarningPlugins(*task, 5);
        WaitProcessing(WarningPauseMs);
    } catch (...) {
    }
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
