/*
 * Tests when a task's schedule lines are due and what the scheduler does about it, without real
 * waiting or real backups. A fake clock sets the present, TaskScheduler::Tick looks at the task
 * list, and recording hooks note the runs and warning stages it asks for. The hooks also answer
 * whether a task is busy or held, so they steer the next tick as well as record the last one.
 * Later tests cover runs missed during sleep or downtime, and a clock set back behind the last
 * run, where the task file and the log are checked too.
 */
#include "Scheduler.h"
#include "FakeClock.h"
#include "IniFile.h"
#include "IsolatedHome.h"
#include "LocaleFormat.h"
#include "Paths.h"
#include "QtApp.h"
#include "RecordingUi.h"
#include "TasksList.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <set>
#include <vector>

namespace vst {
namespace {

// A local time in March 2024, the month most cases here use, so that a case shows just its day and
// clock time.
QDateTime at(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
}

// The three zeros leave day, weekday and month open, which makes the line fire daily. Warnings are
// switched off so that a tick goes straight to the run; a test that wants one turns it on itself.
std::unique_ptr<TTask> dailyTask(const QString& name, QTime time, QDateTime lastRun) {
    auto task = std::make_unique<TTask>(name);
    task->AddScheduleLine({time, 0, 0, 0, true});
    task->PDateTime = lastRun;
    task->IsWarning = false;
    return task;
}

struct IsDueCase {
    const char* what;
    QDateTime now;
    QDateTime lastRun;
    bool due;
};

// The window opens just after the line's time and closes 30 minutes and about half a second later.
// For 23:50 a check at 00:10 is 20 minutes late and still due, across midnight, while 00:25 is 35
// minutes late and is not. 1,800,500 ms is inside and 1,800,600 ms outside. A last run at 23:50:30
// lies after the line's time and closes the window early.
TEST(IsDue, CatchUpWindowAndLastRun) {
    // A line at 23:50 every day; 4 and 5 March.
    const IsDueCase cases[] = {
        {"20 minutes late", at(5, 0, 10), at(3, 23, 50), true},
        {"35 minutes late", at(5, 0, 25), at(3, 23, 50), false},
        {"ran after the time", at(5, 0, 10), at(4, 23, 50, 30), false},
        {"exactly at the time", at(4, 23, 50), at(3, 23, 50), false},
        {"one second after", at(4, 23, 50, 1), at(3, 23, 50), true},
        {"30 minutes 0.5 s after", at(4, 23, 50).addMSecs(1800500), at(3, 23, 50), true},
        {"30 minutes 0.6 s after", at(4, 23, 50).addMSecs(1800600), at(3, 23, 50), false},
        {"never ran", at(4, 23, 55), TTask::NeverRan(), true},
    };
    for (const auto& c : cases) {
        const auto task = dailyTask(QStringLiteral("t"), QTime(23, 50), c.lastRun);
        EXPECT_EQ(IsDue(*task, 0, c.now), c.due) << c.what;
    }
}

TEST(IsDue, DayWeekdayMonthAndDisabledLines) {
    TTask task(QStringLiteral("t"));
    task.PDateTime = TTask::NeverRan();
    // Day 31 never fires in a 30-day month (April 2024).
    task.AddScheduleLine({QTime(10, 0), 31, 0, 0, true});
    EXPECT_FALSE(IsDue(task, 0, QDateTime(QDate(2024, 4, 30), QTime(10, 5))));
    // The 31st is not carried over to the first day of the next month.
    EXPECT_FALSE(IsDue(task, 0, QDateTime(QDate(2024, 5, 1), QTime(10, 5))));
    EXPECT_TRUE(IsDue(task, 0, QDateTime(QDate(2024, 5, 31), QTime(10, 5))));

    task.ClearSchedule();
    task.AddScheduleLine({QTime(10, 0), 0, 7, 12, true}); // Sundays in December
    // 1 December 2024 is a Sunday, weekday 7 in Qt's count, so weekday and month both match.
    EXPECT_TRUE(IsDue(task, 0, QDateTime(QDate(2024, 12, 1), QTime(10, 1))));
    EXPECT_FALSE(IsDue(task, 0, QDateTime(QDate(2024, 12, 2), QTime(10, 1))));
    // 3 November is a Sunday too, so the month alone rules it out.
    EXPECT_FALSE(IsDue(task, 0, QDateTime(QDate(2024, 11, 3), QTime(10, 1))));

    task.ClearSchedule();
    task.AddScheduleLine({QTime(10, 0), 0, 0, 0, false});
    task.AddScheduleLine({QTime(18, 0), 0, 0, 0, true});
    // The 10:00 line would be in its window but is disabled, and the enabled 18:00 line is not yet
    // due. Being enabled counts line by line, not for the task as a whole.
    EXPECT_FALSE(IsDue(task, 0, QDateTime(QDate(2024, 12, 2), QTime(10, 1))));
}

// The second argument moves the window forward by that many minutes. With a lead of 5 the 12:00
// line opens at 11:55, so 11:54:59 is too early and 11:55:01 is in. With no lead the same moment
// is not due.
TEST(IsDue, WarningWindowOpensLeadMinutesEarly) {
    const auto task = dailyTask(QStringLiteral("t"), QTime(12, 0), at(4, 12, 0));
    EXPECT_FALSE(IsDue(*task, 5, at(5, 11, 54, 59)));
    EXPECT_TRUE(IsDue(*task, 5, at(5, 11, 55, 1)));
    EXPECT_FALSE(IsDue(*task, 0, at(5, 11, 55, 1)));
}

// Records what the scheduler asks of the program.
class RecordingHooks : public SchedulerHooks {
public:
    // Leaves the task as a real start would: busy, and with a last run in the present. Without
    // these two steps the next tick would find the same task due and start it again.
    void StartRegularRun(TSheldueLine*, TTask& task) override {
        started.push_back(task.TaskName);
        running.insert(&task); // as a started run holds its task
        task.PDateTime = CurrentDateTime();
    }
    // Name and stage go into one text, such as "W1", so a single list shows both which stages ran
    // and in what order.
    void RunWarningPlugins(TTask& task, int stageClass) override {
        stages.push_back(task.TaskName + QString::number(stageClass));
    }
    bool IsRunning(const TTask& task) const override { return running.count(&task) > 0; }
    bool IsHeldByArchiveOperation(const TTask& task) const override { return &task == held; }

    std::vector<QString> started;
    std::vector<QString> stages;
    // Tasks are known here by address alone and are not owned. An entry stays until a test removes
    // it, so a started task remains busy over later ticks.
    std::set<const TTask*> running;
    // Null means that no task is held.
    const TTask* held = nullptr;
};

// Throws something that is no std::exception from the start of a run.
class FailingHooks : public RecordingHooks {
public:
    // Throws before the task is marked busy or given a new last run, so it is still due at the
    // next tick. An int passes by handlers for std::exception, and just a catch-all stops it.
    void StartRegularRun(TSheldueLine*, TTask& task) override {
        started.push_back(task.TaskName);
        throw 42;
    }
};

TEST(Scheduler, AnyErrorEndsTheTickSilently) {
    test::FakeClock clock(at(5, 10, 0, 1));
    TTasksList tasks;
    tasks.Add(dailyTask(QStringLiteral("A"), QTime(10, 0), at(4, 10, 0)));
    FailingHooks hooks;
    TaskScheduler scheduler(tasks, hooks);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(scheduler.Tick());
    EXPECT_NO_THROW(scheduler.Tick()); // the next tick starts afresh
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Two starts show that the first error left nothing behind that blocks the task.
    EXPECT_EQ(hooks.started.size(), 2u);
}

TEST(Scheduler, TasksDueInTheSameSecondStartOnePerTickInListOrder) {
    test::FakeClock clock(at(5, 10, 0, 1));
    TTasksList tasks;
    tasks.Add(dailyTask(QStringLiteral("A"), QTime(10, 0), at(4, 10, 0)));
    tasks.Add(dailyTask(QStringLiteral("B"), QTime(10, 0), at(4, 10, 0)));
    RecordingHooks hooks;
    TaskScheduler scheduler(tasks, hooks);
    scheduler.Tick();
    // B is due as well but has to wait for the next tick. Its window is still open a second later,
    // so it loses nothing by waiting.
    EXPECT_EQ(hooks.started, std::vector<QString>{QStringLiteral("A")});
    clock.advanceSeconds(1);
    scheduler.Tick();
    EXPECT_EQ(hooks.started, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    clock.advanceSeconds(1);
    scheduler.Tick(); // both busy now
    EXPECT_EQ(hooks.started.size(), 2u);
}

TEST(Scheduler, PassesBusyEditedAndHeldTasks) {
    test::FakeClock clock(at(5, 10, 0, 1));
    TTasksList tasks;
    TTask& edited = tasks.Add(dailyTask(QStringLiteral("Edited"), QTime(10, 0), at(4, 10, 0)));
    TTask& held = tasks.Add(dailyTask(QStringLiteral("Held"), QTime(10, 0), at(4, 10, 0)));
    tasks.Add(dailyTask(QStringLiteral("Free"), QTime(10, 0), at(4, 10, 0)));
    edited.Editing = true;
    RecordingHooks hooks;
    hooks.held = &held;
    TaskScheduler scheduler(tasks, hooks);
    scheduler.Tick();
    // The two tasks passed over stand first in the list and do not use up the one start a tick
    // allows, so Free starts in this same tick.
    EXPECT_EQ(hooks.started, std::vector<QString>{QStringLiteral("Free")});
}

TEST(Scheduler, WarningComesOnceThenTheRunStartsAtItsTime) {
    test::EnsureQtApp();
    test::FakeClock clock(at(5, 11, 55, 1));
    clock.setAutoAdvanceMs(100); // the 3.5 s pause passes without real time
    // Not handed to the scheduler: while it is in scope it receives the message boxes the program
    // shows.
    test::RecordingUi ui;
    TTasksList tasks;
    TTask& task = tasks.Add(dailyTask(QStringLiteral("W"), QTime(12, 0), at(4, 12, 0)));
    task.IsWarning = true;
    task.MinWarning = 5;
    task.TextWarning = {QStringLiteral("Save your work"), QStringLiteral("now")};
    RecordingHooks hooks;
    TaskScheduler scheduler(tasks, hooks);

    scheduler.Tick();
    // The mark is set within the tick, before the box has opened, so a further tick in between
    // cannot ask for a second box.
    EXPECT_TRUE(task.Schedule.front()->WarningShown);
    // The box opens after the tick, once the event loop goes on.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return hooks.stages.size() == 2; }));
    // The warning lines are shown as one text, joined by line breaks.
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Save your work\nnow")});
    EXPECT_EQ(hooks.stages, (std::vector<QString>{QStringLiteral("W1"), QStringLiteral("W5")}));
    EXPECT_TRUE(task.Schedule.front()->WarningShown);
    // About 11:56 the warning window is still open, so the mark on the line is what prevents
    // another box. The run itself is not due before 12:00.
    clock.advanceSeconds(60);
    scheduler.Tick();
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(hooks.started.empty());

    clock.set(at(5, 12, 0, 1));
    scheduler.Tick();
    EXPECT_EQ(hooks.started, std::vector<QString>{QStringLiteral("W")});
    // The start of the run clears the mark, otherwise the next day's run would come without a
    // warning.
    EXPECT_FALSE(task.Schedule.front()->WarningShown);
}

// A warning box that stays open until the scheduled time has come and gone.
class OpenWarningUi : public test::RecordingUi {
public:
    // Records the text first and then runs the callback. The box counts as open until the callback
    // returns.
    void ShowMessage(const QString& text, Icon icon) override {
        RecordingUi::ShowMessage(text, icon);
        whileOpen();
    }
    // Must be set before a box can open, since calling an empty std::function throws.
    std::function<void()> whileOpen;
};

// Nobody is at the screen: the box stays open, and the run must still start at its time,
// from the scheduler's own timer as the program drives it.
TEST(Scheduler, TheRunStartsAtItsTimeWhileTheWarningBoxIsOpen) {
    test::EnsureQtApp();
    test::FakeClock clock(at(5, 11, 55, 1));
    clock.setAutoAdvanceMs(100);
    OpenWarningUi ui;
    TTasksList tasks;
    TTask& task = tasks.Add(dailyTask(QStringLiteral("W"), QTime(12, 0), at(4, 12, 0)));
    task.IsWarning = true;
    task.MinWarning = 5;
    task.TextWarning = {QStringLiteral("Evening backup")};
    RecordingHooks hooks;
    TaskScheduler scheduler(tasks, hooks);
    QTimer timer;
    timer.setInterval(10);
    // The lambda refers to the scheduler, which is declared before the timer and so is destroyed
    // after it. No timeout can reach a dead scheduler.
    QObject::connect(&timer, &QTimer::timeout, [&scheduler] { scheduler.Tick(); });
    bool startedWhileOpen = false;
    // Runs inside the box, which was itself opened from the event loop. It moves the clock past
    // 12:00 and then handles events in a nested loop, so the timer calls Tick while the warning is
    // unfinished. A scheduler that waited for the box to close would start nothing here.
    ui.whileOpen = [&] {
        clock.set(at(5, 12, 0, 1));
        startedWhileOpen = test::ProcessEventsUntil([&] { return !hooks.started.empty(); }, 30000);
    };
    timer.start();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !ui.messages.isEmpty(); }));
    // The outer wait gets to check its condition after the event that opened the box has returned,
    // so the flag already has its final value.
    EXPECT_TRUE(startedWhileOpen);
    EXPECT_EQ(hooks.started, std::vector<QString>{QStringLiteral("W")});
}

TEST(Scheduler, RunNowRefusesABusyTask) {
    test::RecordingUi ui;
    TTasksList tasks;
    TTask& task = tasks.Add(dailyTask(QStringLiteral("T"), QTime(10, 0), at(4, 10, 0)));
    RecordingHooks hooks;
    TaskScheduler scheduler(tasks, hooks);
    // A manual start does not need a due line, and no fake clock is set here. It goes through the
    // same hook as a scheduled one, which marks the task busy, so the second call is refused with
    // a message.
    EXPECT_TRUE(scheduler.RunNow(task));
    EXPECT_FALSE(scheduler.RunNow(task));
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("The task has started, please wait until it finished!")});
    EXPECT_EQ(hooks.started.size(), 1u);
}

// The hooks with Option_catch_up on or off.
class CatchUpHooks : public RecordingHooks {
public:
    explicit CatchUpHooks(bool on) : on_(on) {}
    bool CatchUpMissedRuns() const override { return on_; }
    // The run started last has ended.
    void finishRuns() { running.clear(); }

private:
    bool on_;
};

// A daily 02:00 task that last ran at 02:00:05 on 4 March.
std::unique_ptr<TTask> nightlyTask() {
    return dailyTask(QStringLiteral("Night"), QTime(2, 0), at(4, 2, 0, 5));
}

// Ticks for a minute of the fake clock, ending every run as soon as it started.
void tickForAMinute(TaskScheduler& scheduler, CatchUpHooks& hooks, test::FakeClock& clock) {
    for (int second = 0; second < 60; ++second) {
        scheduler.Tick();
        hooks.finishRuns();
        clock.advanceSeconds(1);
    }
}

TEST(MissedRuns, ATimeMissedWhileTheProgramWasNotRunningRunsOnceOnlyWhenOn) {
    for (const bool on : {true, false}) {
        // The 02:00 run of 5 March was missed and its 30-minute window is long closed, so catching
        // up is the one way to get a start. The start moves the last run to the present, and the
        // other 59 ticks find nothing left to make up.
        test::FakeClock clock(at(5, 9, 0)); // started at 09:00, seven hours late
        TTasksList tasks;
        tasks.Add(nightlyTask());
        CatchUpHooks hooks(on);
        TaskScheduler scheduler(tasks, hooks);
        tickForAMinute(scheduler, hooks, clock);
        EXPECT_EQ(hooks.started.size(), on ? 1u : 0u) << "catch-up " << on;
    }
}

TEST(MissedRuns, AClockJumpBetweenTwoTicksCountsAsAWake) {
    for (const bool on : {true, false}) {
        test::FakeClock clock(at(5, 1, 0));
        TTasksList tasks;
        tasks.Add(nightlyTask());
        CatchUpHooks hooks(on);
        TaskScheduler scheduler(tasks, hooks);
        tickForAMinute(scheduler, hooks, clock);
        EXPECT_TRUE(hooks.started.empty()) << "nothing was due before the sleep";
        // The scheduler object lives on, so the jump between two ticks is its one sign of the
        // sleep. 02:00 lies within the gap, and at 07:01 the normal window has been closed for
        // hours.
        clock.advanceSeconds(6 * 3600); // asleep from 01:01 to 07:01
        tickForAMinute(scheduler, hooks, clock);
        EXPECT_EQ(hooks.started.size(), on ? 1u : 0u) << "catch-up " << on;
    }
}

TEST(MissedRuns, OnlyTimesThatPassedUnseenAreMadeUp) {
    test::FakeClock clock(at(5, 1, 59));
    TTasksList tasks;
    tasks.Add(nightlyTask());
    CatchUpHooks hooks(true);
    TaskScheduler scheduler(tasks, hooks);
    tasks.At(0)->Editing = true; // the time passes while the properties dialog is open
    // 40 steps of 59 seconds are 39 minutes 20 seconds, which takes the clock from 01:59 to
    // 02:38:20, past the end of the window at 02:30. The scheduler was ticking the whole time, so
    // 02:00 counts as seen although the open dialog held the task back.
    for (int minute = 0; minute < 40; ++minute) {
        scheduler.Tick();
        clock.advanceSeconds(59);
    }
    tasks.At(0)->Editing = false;
    tickForAMinute(scheduler, hooks, clock);
    EXPECT_TRUE(hooks.started.empty()) << "seen and past its window: skipped, as without catch-up";
    // The clock goes from 02:39:20 to the same time on 6 March. That night's 02:00 passed between
    // two ticks, so this one is made up.
    clock.advanceSeconds(24 * 3600); // asleep over the next night's time
    tickForAMinute(scheduler, hooks, clock);
    EXPECT_EQ(hooks.started, std::vector<QString>{QStringLiteral("Night")});
}

TEST(MissedRuns, LastMissedTimeLooksBackToTheLastRun) {
    TTask task(QStringLiteral("t"));
    task.AddScheduleLine({QTime(3, 0), 29, 0, 2, true}); // 29 February only
    // The line fires once in four years, so the search has to go back over several years, from
    // March 2024 towards the last run in 2020.
    task.PDateTime = QDateTime(QDate(2020, 3, 1), QTime(0, 0));
    EXPECT_EQ(LastMissedTime(task, {}, QDateTime(QDate(2024, 3, 5), QTime(9, 0))),
              QDateTime(QDate(2024, 2, 29), QTime(3, 0)));
    // A last run exactly at the line's time has served it. An invalid result means that nothing
    // was missed.
    task.PDateTime = QDateTime(QDate(2024, 2, 29), QTime(3, 0));
    EXPECT_FALSE(LastMissedTime(task, {}, QDateTime(QDate(2024, 3, 5), QTime(9, 0))).isValid());
    // Without a last run the second argument bounds the search: 29 February lies before 1 March
    // and does not count.
    task.PDateTime = TTask::NeverRan();
    EXPECT_FALSE(LastMissedTime(task, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                                QDateTime(QDate(2024, 3, 5), QTime(9, 0)))
                     .isValid())
        << "before the unseen time began";
}

// The clock set back below the last run's start: the task file's time and the log.
class ClockSetBack : public ::testing::Test {
protected:
    // Goes through a real task file, so the tests can compare the task in memory with what is
    // stored. One test calls this again for each of its cases, so it must give a fresh file and a
    // list of exactly one task each time.
    void SetUp() override {
        // A run recorded on 23 December at 05:00, a line for 02:00 every day.
        home.writeTask(
            QStringLiteral("Night"),
            "[Parameters]\nIsWarning=0\nPDateTime=" + FormatDateTime(recorded).toStdString() +
                "\n[Schedule]\n0=~-1," + FormatLongTime(QTime(2, 0)).toStdString() + ",0,0,0\n");
        tasks.LoadAll();
        ASSERT_EQ(tasks.Count(), 1);
        ASSERT_EQ(task().PDateTime, recorded);
    }
    TTask& task() { return *tasks.At(0); }
    // Reads the file anew instead of asking the task. A missing or unreadable time gives an
    // invalid date, which equals none of the expected ones.
    QDateTime storedLastRun() const {
        const IniFile ini((home.tasks() + QStringLiteral("/Night.ini")).toStdString());
        return ParseDateTime(QString::fromStdString(ini.ReadString("Parameters", "PDateTime")))
            .value_or(QDateTime());
    }
    // No log file counts as no lines. The searched text has to follow the wording the scheduler
    // logs.
    int clockLogLines() const {
        QFile log(LogFile());
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<int>(log.readAll().count("the clock was set back"));
    }

    const QDateTime recorded{QDate(2024, 12, 23), QTime(5, 0)};
    test::IsolatedHome home;
    TTasksList tasks;
    RecordingHooks hooks;
};

// The last run of 23 December lies ahead of the clock, now at 20 December 01:59:50, and would keep
// the daily line closed for three days. The first tick moves it to the present in memory and in
// the file and logs that. The other four ticks see a last run in the past and leave it alone, so
// the time stays 01:59:50 and the log has one line.
TEST_F(ClockSetBack, AFutureLastRunBecomesThePresentOnceAndTheScheduleRunsAgain) {
    const QDateTime setBack(QDate(2024, 12, 20), QTime(1, 59, 50));
    test::FakeClock clock(setBack);
    TaskScheduler scheduler(tasks, hooks);
    for (int second = 0; second < 5; ++second) {
        scheduler.Tick();
        clock.advanceSeconds(1);
    }
    EXPECT_EQ(task().PDateTime, setBack);
    EXPECT_EQ(storedLastRun(), setBack);
    EXPECT_EQ(clockLogLines(), 1);
    EXPECT_TRUE(hooks.started.empty()) << "nothing was due before 02:00";
    // One second after the line's time and later than the corrected last run, so the line is due
    // again.
    clock.set(QDateTime(QDate(2024, 12, 20), QTime(2, 0, 1)));
    scheduler.Tick();
    EXPECT_EQ(hooks.started, std::vector<QString>{QStringLiteral("Night")});
    EXPECT_EQ(clockLogLines(), 1);
}

TEST_F(ClockSetBack, APastLastRunStaysAndARemovedFileIsNotMadeAgain) {
    struct Case {
        const char* what;
        QDateTime now;
        bool removeFile;
        QDateTime expected;
    };
    const Case cases[] = {
        {"clock after the last run", QDateTime(QDate(2024, 12, 24), QTime(1, 0)), false, recorded},
        {"file removed", QDateTime(QDate(2024, 12, 20), QTime(1, 0)), true,
         QDateTime(QDate(2024, 12, 20), QTime(1, 0))},
    };
    for (const Case& c : cases) {
        // Writes the file and loads the list again, so that a case does not start from what the
        // one before it left behind.
        SetUp();
        const QString file = home.tasks() + QStringLiteral("/Night.ini");
        if (c.removeFile)
            QFile::remove(file);
        // Both cases run at 01:00, an hour before the daily line, so a started run cannot be what
        // changes the last run.
        test::FakeClock clock(c.now);
        TaskScheduler scheduler(tasks, hooks);
        scheduler.Tick();
        EXPECT_EQ(task().PDateTime, c.expected) << c.what;
        // For the removed file the correction reaches the task in memory but must not bring the
        // file back.
        EXPECT_EQ(QFile::exists(file), !c.removeFile) << c.what;
        if (!c.removeFile) {
            EXPECT_EQ(storedLastRun(), recorded) << c.what;
        }
    }
}

} // namespace
} // namespace vst
