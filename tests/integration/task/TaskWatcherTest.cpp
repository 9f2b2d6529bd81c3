/*
 * Runs a whole AppCore on its own home folder and checks that task files changed from outside
 * reach its task list. A test prepares the clock or the folder, calls start(), changes files, then
 * pumps the Qt event loop until a condition holds or the wait runs out. The reload counter shows
 * whether the list was loaded again, both when it must be and when it must not.
 */
#include "AppCore.h"
#include "FakeClock.h"
#include "IsolatedHome.h"
#include "Process.h"
#include "QtApp.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vst {
namespace {

// A running program with its task-folder watcher, and a count of its reloads.
class TaskWatcher : public ::testing::Test {
protected:
    TaskWatcher() { test::EnsureQtApp(); }

    // Connects after Start() has returned, so loads done during Start() do not count in reloads.
    void start() {
        core = std::make_unique<AppCore>(false);
        core->Start();
        QObject::connect(&core->TaskWatcher(), &TaskFolderWatcher::TasksReloaded,
                         [this] { ++reloads; });
    }
    std::string log() const {
        return test::readFile((home.data() + QStringLiteral("/log.html")).toStdString());
    }

    test::IsolatedHome home;
    std::unique_ptr<AppCore> core;
    int reloads = 0;
};

TEST_F(TaskWatcher, RunsATaskThatVstCliAddedWhenItIsDue) {
    // Half a minute before the 14:08 schedule, and set before start(), so the task is not yet due
    // when it is added.
    test::FakeClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    clock.setAutoAdvanceMs(100); // the run's waits poll the tick counter
    start();
    ASSERT_EQ(core->Tasks().Count(), 0);
    home.dir().write("src/a.txt", "hello");
    const auto add =
        test::runProcess(test::binPath("vst-cli").string(),
                         {"task", "add", "Docs", "--home", home.data().toStdString(), "--include",
                          (home.dir() / "src").string(), "--schedule", "daily 14:08"});
    ASSERT_EQ(add.exitCode, 0) << add.output;

    // The whole task is loaded: a reload of a half-written file is followed by another.
    ASSERT_TRUE(test::ProcessEventsUntil([&] {
        const TTask* task = core->Tasks().Find(QStringLiteral("Docs"));
        return task && task->Include.size() == 1 && task->Schedule.size() == 1;
    }));
    EXPECT_NE(log().find("changed: 1 tasks loaded."), std::string::npos) << log();
    const int reloadsBeforeTheRun = reloads;

    // One second past the schedule, so the task is due; the wait below gives the event loop time
    // to start and finish the run.
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(14, 8, 1)));
    ASSERT_TRUE(test::ProcessEventsUntil([&] {
        // Looked up again on each poll, so no pointer is kept across a reload.
        const TTask* task = core->Tasks().Find(QStringLiteral("Docs"));
        return task && !core->IsRunning(*task) && task->PResult == QLatin1String("Success");
    })) << log();
    const QString archives = home.data() + QStringLiteral("/Archives/Docs");
    EXPECT_EQ(QDir(archives).entryList({QStringLiteral("*.zip")}, QDir::Files).size(), 1);
    // The watcher looks at the run's writes again within a second or two after the run.
    EXPECT_FALSE(test::ProcessEventsUntil([&] { return reloads != reloadsBeforeTheRun; }, 3000))
        << "the run's own writes to the task file are no change from outside";
}

TEST_F(TaskWatcher, WaitsUntilNoTaskIsBusyAndFollowsRemovals) {
    home.writeTask(QStringLiteral("Busy"), "[Parameters]\nArcName=Busy\n");
    start();
    TTask& busy = *core->Tasks().Find(QStringLiteral("Busy"));
    // Holds reloads back: the new file below must not reach the list, so the count stays at 1 for
    // the full 2500 ms.
    busy.Editing = true;
    home.writeTask(QStringLiteral("New"), "[Parameters]\nArcName=New\n");
    EXPECT_FALSE(test::ProcessEventsUntil([&] { return reloads > 0; }, 2500));
    EXPECT_EQ(core->Tasks().Count(), 1);

    // Last use of the reference, before the reload that this lets through.
    busy.Editing = false;
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return core->Tasks().Count() == 2; }));
    EXPECT_GE(reloads, 1);

    // Edited in place, then removed.
    home.writeTask(QStringLiteral("New"), "[Parameters]\nArcName=Renamed\n");
    ASSERT_TRUE(test::ProcessEventsUntil([&] {
        const TTask* task = core->Tasks().Find(QStringLiteral("New"));
        return task && task->ArcName == QStringLiteral("Renamed");
    }));
    ASSERT_TRUE(QFile::remove(home.tasks() + QStringLiteral("/New.ini")));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return core->Tasks().Count() == 1; }));
    EXPECT_EQ(core->Tasks().At(0)->TaskName, QStringLiteral("Busy"));
}

} // namespace
} // namespace vst
