#pragma once

// A task over a small tree in a private home, and runs of it on the real worker.

#include "ArcThread.h"
#include "FakeClock.h"
#include "IsolatedHome.h"
#include "Options.h"
#include "Paths.h"
#include "QtApp.h"
#include "RunAlerts.h"
#include "RunHost.h"
#include "RunRegistry.h"
#include "Task.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace vst::test {

struct LogLine {
    int level;
    QString text;
    bool operator==(const LogLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << line.level << " [" << line.text.toStdString() << "]";
}

// The message lines of log.html with their levels, read back from the colours.
inline std::vector<LogLine> logLines() {
    QFile file(LogFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression message(
        QStringLiteral("^&nbsp;&nbsp;&nbsp;<font face=\"verdana\" size=\"1\" "
                       "color=\"([^\"]*)\">(.*)</font><br>$"));
    std::vector<LogLine> lines;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const auto match =
            message.match(QString::fromUtf8(raw).chopped(raw.endsWith('\r') ? 1 : 0));
        if (!match.hasMatch())
            continue;
        const QString colour = match.captured(1);
        const int level = colour == QLatin1String("#008000")   ? 0
                          : colour == QLatin1String("#800000") ? 1
                                                               : 2;
        lines.push_back({level, match.captured(2)});
    }
    return lines;
}

// Deletes the victim file as soon as the run reports the trigger file: the victim was
// selected but is gone when its turn comes, so it fails every time, for root too. The
// row hears of every file only while fileProgress is on, as a shown task view asks.
class VanishingFileHost : public RunHost {
public:
    explicit VanishingFileHost(const RunRegistry& runs) : runs_(runs) {}
    void TaskRowChanged(TTask& task, const QString&, const QString& detail) override {
        details.push_back(detail);
        if (trigger.isEmpty() || !detail.endsWith(trigger))
            return;
        QFile::remove(victim);
        if (stopAtTrigger)
            runs_.Worker(task)->RequestStop();
    }
    void LogWritten(const QString& message, int level) override {
        logged.push_back({level, message});
    }
    void FileFailed(const QString& fileName) override { failedFiles.push_back(fileName); }
    bool WantsFileProgress() const override { return fileProgress; }

    QString trigger;
    QString victim;
    bool stopAtTrigger = false;
    bool fileProgress = false;
    std::vector<QString> details; // every "Backup directory" text the row was given
    std::vector<QString> failedFiles;
    std::vector<LogLine> logged; // every entry the run wrote, or tried to write, to the log

private:
    const RunRegistry& runs_;
};

class BackupRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        clock.setAutoAdvanceMs(500); // the run's opening pause passes at once
        // At the default idle priority a loaded test machine starves the run for minutes.
        options.Set(opt::Priority, QStringLiteral("3"));
        source = root("src");
        target = root("out");
        home.dir().write("src/a.txt", "alpha");
        home.dir().write("src/sub/b.tmp", "temporary");
        home.dir().write("src/sub/c.txt", "gamma");
        task.ArcName = QStringLiteral("Docs");
        task.DTFormat = 3;
        task.TargetPath = target;
        task.IsWarning = false;
        task.Include = {source};
        task.Exclude = {QStringLiteral("*.tmp")};
        task.SaveToFile();
        QDir().mkpath(target);
    }

    QString root(const char* name) const {
        return QString::fromStdString((home.dir() / name).string());
    }
    QString archive() const { return target + QStringLiteral("/Docs2024-03-05.zip"); }

    QString run(bool regular = true, const TPluginsList* plugins = nullptr) {
        QString result;
        TArcThread* worker = StartRun(nullptr, task, regular, environment(plugins));
        // Delivered on this thread: result is never written by the worker.
        const QObject here;
        QObject::connect(worker, &TArcThread::RunFinished, &here,
                         [&](const QString& r) { result = r; });
        EXPECT_TRUE(test::ProcessEventsUntil([&] { return !runs.IsBusy(task); }));
        EXPECT_TRUE(test::ProcessEventsUntil([&] { return !result.isEmpty(); }));
        return result;
    }

    RunEnvironment environment(const TPluginsList* plugins = nullptr) {
        return RunEnvironment{&options, plugins,        &host,       &runs,
                              alerts,   archiveWritten, phaseEntered};
    }

    test::IsolatedHome home;
    test::FakeClock clock;
    OptionsList options;
    RunRegistry runs;
    VanishingFileHost host{runs};
    RunAlerts* alerts = nullptr;
    std::function<void(const QString&)> archiveWritten;
    std::function<void(RunPhase)> phaseEntered;
    TTask task{QStringLiteral("Docs")};
    QString source;
    QString target;
};

} // namespace vst::test
