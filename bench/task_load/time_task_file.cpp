// Loading and saving one task file of 20,000 and of 200,000 include lines, in-process and
// best of five: ten times the lines should take about ten times as long; a step that is
// quadratic in the lines takes about a hundred. Usage: time_task_file
#include "Paths.h"
#include "Task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using vst::TTask;

void writeTask(const QString& folder, const QString& name, int lines) {
    std::string text = "[Parameters]\nArcName=" + name.toStdString() + "\n[Include]\n";
    for (int i = 0; i < lines; ++i)
        text += std::to_string(i) + "=~/home/ann/folder" + std::to_string(i) + "\n";
    // The file is closed when it goes out of scope on return, which writes out what is still
    // buffered before the task is loaded.
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".ini"));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) < 0)
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
}

// The least of five rounds is the one least disturbed by other load. It starts at the largest
// value, so the first round replaces it.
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

// Both in nanoseconds.
struct Timing {
    qint64 load;
    qint64 save;
};

Timing timeTask(const QString& tasks, int lines) {
    const QString name = QStringLiteral("Big%1").arg(lines);
    writeTask(tasks, name, lines);
    TTask task(name);
    // One task object serves all ten rounds: five loads, then five saves, so the saves work on a
    // task that has been loaded.
    const qint64 load = bestNanoseconds([&] { task.LoadFromFile(); });
    const qint64 save = bestNanoseconds([&] { task.SaveToFile(); });
    return {load, save};
}

} // namespace

int main() {
    // Removed with everything in it when main returns.
    QTemporaryDir home;
    const QString data = home.path() + QStringLiteral("/data");
    // The folder must exist before writeTask opens a file in it, as QFile makes no folders.
    QDir().mkpath(data + QStringLiteral("/Tasks"));
    vst::SetDataFolder(data);
    const Timing small = timeTask(data + QStringLiteral("/Tasks"), 20000);
    const Timing large = timeTask(data + QStringLiteral("/Tasks"), 200000);
    std::printf("%-6s %14s %14s %8s\n", "", "20,000 lines", "200,000 lines", "ratio");
    // Nanoseconds divided by 1e6 give milliseconds: 12,000,000 against 120,000,000 prints 12.0 ms,
    // 120.0 ms and 10.0. The lower bound of 1 keeps the ratio from dividing by zero.
    const auto row = [](const char* label, qint64 a, qint64 b) {
        std::printf("%-6s %11.1f ms %11.1f ms %8.1f   (linear: about 10)\n", label, a / 1e6,
                    b / 1e6, double(b) / double(std::max<qint64>(a, 1)));
    };
    row("load", small.load, large.load);
    row("save", small.save, large.save);
    return 0;
}
