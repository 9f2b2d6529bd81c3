/*
 * Checks how the task list is filled from the tasks folder and what a second load does to records
 * that callers still hold. Each test creates its own isolated home, writes task files into it and
 * calls LoadAll, which the list needs again before it reflects changes on disk. The reload test
 * also listens to the signals of the list to check their order around the row changes.
 */
#include "TasksList.h"
#include "IsolatedHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <set>

namespace vst {
namespace {

TEST(TasksList, LoadsEveryTaskFileAndNothingElse) {
    test::IsolatedHome home;
    // The dot belongs to the name: only the final .ini may be cut off, or this task would be
    // called "a".
    home.writeTask(QStringLiteral("a.b"), "[Parameters]\nArcName=AB\n");
    home.writeTask(QStringLiteral("Daily"), "[Parameters]\nArcName=Daily\n");
    // The explicit length of 10 keeps the leading zero byte, at which a plain C string would end.
    // A file that makes no sense as settings still has to appear as a task.
    home.writeTask(QStringLiteral("Broken"), std::string("\x00\xff[[[=\n==\n", 10));
    // A folder whose name ends in .ini must not be taken for a task file.
    QDir().mkpath(home.tasks() + QStringLiteral("/x.ini"));
    home.dir().write("data/Tasks/notes.txt", "not a task");

    TTasksList tasks;
    tasks.LoadAll();
    // A set, because the order of the rows is not fixed. It would hide duplicates, which the count
    // at the end reveals.
    std::set<QString> names;
    for (const auto& task : tasks)
        names.insert(task->TaskName);
    EXPECT_EQ(names, (std::set<QString>{QStringLiteral("a.b"), QStringLiteral("Daily"),
                                        QStringLiteral("Broken")}));
    ASSERT_NE(tasks.Find(QStringLiteral("a.b")), nullptr);
    EXPECT_EQ(tasks.Find(QStringLiteral("a.b"))->ArcName, QStringLiteral("AB"));

    tasks.LoadAll(); // a reload replaces, it does not add
    EXPECT_EQ(tasks.Count(), 3);
}

// A reload reads a task still on disk into its own record, so whatever names that record
// stays valid; its run-time state starts over, and views hear of each row on its own.
TEST(TasksList, ReloadKeepsTheRecordsOfTasksStillOnDiskAndAnnouncesEachRow) {
    test::IsolatedHome home;
    // The second version of this file drops MailTo and moves the schedule to 03:00, so values left
    // over from the first load can be told apart.
    home.writeTask(
        QStringLiteral("Keep"),
        "[Parameters]\nArcName=Old\n[Plugins]\nMailTo=ann\n[Schedule]\n0=~-1,02:00:00,0,0,0\n");
    home.writeTask(QStringLiteral("Gone"), "[Parameters]\nArcName=Gone\n");
    TTasksList tasks;
    tasks.LoadAll();
    TTask* keep = tasks.ByKey(QStringLiteral("Keep"));
    ASSERT_NE(keep, nullptr);
    ASSERT_EQ(keep->Schedule.size(), 1u);
    // Neither flag comes from the file; both are set by hand so that the reload has something to
    // reset.
    keep->Editing = true;
    keep->Schedule.front()->WarningShown = true;

    QStringList events;
    // The row is looked up while the signal is being delivered. A removed task must therefore
    // still be in the list when its signal arrives, and an added one must already be there. The
    // sign is captured by value because the inner function outlives this call.
    const auto note = [&](const char* sign) {
        return [&events, &tasks, sign](int row) { events << sign + tasks.At(row)->TaskName; };
    };
    // Connected after the first load, so only the events of the reload are recorded.
    QObject::connect(&tasks, &TTasksList::AboutToReload, [&] { events << "reload"; });
    QObject::connect(&tasks, &TTasksList::TaskAboutToBeRemoved, note("-"));
    QObject::connect(&tasks, &TTasksList::TaskChanged, note("~"));
    QObject::connect(&tasks, &TTasksList::TaskAdded, note("+"));
    QObject::connect(&tasks, &TTasksList::Reloaded, [&] { events << "reloaded"; });
    home.writeTask(QStringLiteral("Keep"),
                   "[Parameters]\nArcName=New\n[Schedule]\n0=~-1,03:00:00,0,0,0\n");
    ASSERT_TRUE(QFile::remove(home.tasks() + QStringLiteral("/Gone.ini")));
    home.writeTask(QStringLiteral("Added"), "[Parameters]\nArcName=Added\n");
    tasks.LoadAll();

    // Rows come in the order the file system lists the files.
    ASSERT_EQ(events.size(), 5) << events.join(',').toStdString();
    EXPECT_EQ(events.first(), "reload");
    EXPECT_EQ(events.last(), "reloaded");
    QStringList rows = events.mid(1, 3);
    // Sorting removes the dependence on file order; by character code, plus comes before minus and
    // minus before tilde.
    rows.sort();
    EXPECT_EQ(rows, QStringList({"+Added", "-Gone", "~Keep"}));
    // The same address, not just an equal task: pointers taken before the reload must still work.
    EXPECT_EQ(tasks.ByKey(QStringLiteral("Keep")), keep);
    EXPECT_EQ(keep->ArcName, QStringLiteral("New"));
    EXPECT_EQ(keep->Vars.FindVar(QStringLiteral("MailTo")), nullptr);
    EXPECT_FALSE(keep->Editing);
    // Still one entry: the schedule is replaced, not extended with the new line.
    ASSERT_EQ(keep->Schedule.size(), 1u);
    EXPECT_FALSE(keep->Schedule.front()->WarningShown);
    EXPECT_EQ(keep->Schedule.front()->Time, QTime(3, 0));
    EXPECT_EQ(tasks.Count(), 2);
}

TEST(TasksList, MissingTasksFolderGivesAnEmptyList) {
    test::IsolatedHome home;
    TTasksList tasks;
    // With no task written, the load has to finish normally and leave the list empty.
    tasks.LoadAll();
    EXPECT_EQ(tasks.Count(), 0);
}

} // namespace
} // namespace vst
