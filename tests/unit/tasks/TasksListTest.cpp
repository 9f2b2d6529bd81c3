#include "TasksList.h"
#include "IsolatedHome.h"

#include <QDir>

#include <gtest/gtest.h>

#include <set>

namespace vst {
namespace {

TEST(TasksList, LoadsEveryTaskFileAndNothingElse) {
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("a.b"), "[Parameters]\nArcName=AB\n");
    home.writeTask(QStringLiteral("Daily"), "[Parameters]\nArcName=Daily\n");
    home.writeTask(QStringLiteral("Broken"), std::string("\x00\xff[[[=\n==\n", 10));
    QDir().mkpath(home.tasks() + QStringLiteral("/x.ini"));
    home.dir().write("data/Tasks/notes.txt", "not a task");

    TTasksList tasks;
    tasks.LoadAll();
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

TEST(TasksList, MissingTasksFolderGivesAnEmptyList) {
    test::IsolatedHome home;
    TTasksList tasks;
    tasks.LoadAll();
    EXPECT_EQ(tasks.Count(), 0);
}

} // namespace
} // namespace vst
