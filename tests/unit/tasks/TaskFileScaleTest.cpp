#include "IsolatedHome.h"
#include "Task.h"
#include "TasksList.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <sys/stat.h>

namespace vst {
namespace {

std::string taskWithIncludes(int count) {
    std::string text = "[Parameters]\nArcName=Big\nTargetPath=/tmp/big\n[Include]\n";
    for (int i = 0; i < count; ++i)
        text += std::to_string(i) + "=~/home/ann/folder" + std::to_string(i) + "\n";
    return text;
}

// The best of five, so that a busy machine does not decide the ratio.
qint64 bestNanoseconds(const std::function<void()>& work) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed());
    }
    return best;
}

struct Timing {
    qint64 load;
    qint64 save;
};

Timing timeTask(const test::IsolatedHome& home, int lines) {
    const QString name = QStringLiteral("Big%1").arg(lines);
    home.writeTask(name, taskWithIncludes(lines));
    TTask task(name);
    const qint64 load = bestNanoseconds([&] { task.LoadFromFile(); });
    EXPECT_EQ(task.Include.size(), lines);
    EXPECT_EQ(task.Include.back(), QStringLiteral("/home/ann/folder%1").arg(lines - 1));
    const qint64 save = bestNanoseconds([&] { task.SaveToFile(); });
    TTask again(name);
    again.LoadFromFile();
    EXPECT_EQ(again.Include, task.Include);
    return {load, save};
}

// Ten times the lines may take about ten times as long; a quadratic step takes a hundred.
TEST(TaskFileScale, LoadAndSaveGrowLinearlyWithTheLines) {
    test::IsolatedHome home;
    const Timing small = timeTask(home, 20000);
    const Timing large = timeTask(home, 200000);
    const double loadRatio = double(large.load) / double(std::max<qint64>(small.load, 1));
    const double saveRatio = double(large.save) / double(std::max<qint64>(small.save, 1));
    RecordProperty("load_200000_ms", std::to_string(large.load / 1000000));
    RecordProperty("save_200000_ms", std::to_string(large.save / 1000000));
    EXPECT_LT(loadRatio, 30.0) << "20,000 lines: " << small.load
                               << " ns, 200,000 lines: " << large.load << " ns";
    EXPECT_LT(saveRatio, 30.0) << "20,000 lines: " << small.save
                               << " ns, 200,000 lines: " << large.save << " ns";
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
