#include "IsolatedHome.h"
#include "Task.h"
#include "TasksList.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vst {
namespace {

std::string taskWithIncludes(int count) {
    std::string text = "[Parameters]\nArcName=Big\nTargetPath=/tmp/big\n[Include]\n";
    for (int i = 0; i < count; ++i)
        text += std::to_string(i) + "=~/home/ann/folder" + std::to_string(i) + "\n";
    return text;
}

// A task of 200,000 include lines loads whole and saves back line for line. How the time
// grows with the lines is shown by bench/task_load (time_task_file).
TEST(TaskFileScale, ATaskOf200000LinesLoadsAndSavesWhole) {
    test::IsolatedHome home;
    const int lines = 200000;
    const QString name = QStringLiteral("Big");
    home.writeTask(name, taskWithIncludes(lines));
    TTask task(name);
    task.LoadFromFile();
    ASSERT_EQ(task.Include.size(), lines);
    EXPECT_EQ(task.Include.front(), QStringLiteral("/home/ann/folder0"));
    EXPECT_EQ(task.Include.back(), QStringLiteral("/home/ann/folder%1").arg(lines - 1));
    task.SaveToFile();
    TTask again(name);
    again.LoadFromFile();
    EXPECT_EQ(again.Include, task.Include);
}

// A FIFO named like a task file would block a reader forever; it reads as an empty task
// and the tasks beside it load.
TEST(TaskFileScale, ATaskFileThatIsNoRegularFileHoldsUpNothing) {
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("Good"), "[Parameters]\nArcName=Good\n");
    const QString fifo = home.tasks() + QStringLiteral("/Pipe.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TTasksList tasks;
    tasks.LoadAll();
    ASSERT_NE(tasks.Find(QStringLiteral("Good")), nullptr);
    EXPECT_EQ(tasks.Find(QStringLiteral("Good"))->ArcName, QStringLiteral("Good"));
    if (const TTask* pipe = tasks.Find(QStringLiteral("Pipe"))) {
        EXPECT_TRUE(pipe->Include.isEmpty());
    }
}

} // namespace
} // namespace vst
