/*
 * Runs whole backups of a task with the burning plug-in loaded and checks the run's result, its
 * log lines and the content of the disc. The disc is a pseudo-drive kept in an ordinary file,
 * named in the burner's ini. SetUp saves the task, copies the plug-in into a folder of its own and
 * lets the plug-in list find it there; run() then starts a worker thread and processes events
 * until the result has arrived. The fake clock decides the date in the archive's name.
 */
#include "ArcThread.h"
#include "FakeClock.h"
#include "IsolatedHome.h"
#include "OpticumTestSupport.h"
#include "Options.h"
#include "PluginsList.h"
#include "QtApp.h"
#include "RunHost.h"
#include "RunRegistry.h"
#include "Task.h"
#include "ZipTools.h"

#include <QDir>

#include <gtest/gtest.h>

namespace opticum::test {
namespace {

using Names = std::vector<std::string>;

// Keeps the run's log entries as plain lines.
class RecordingHost : public vst::RunHost {
public:
    void LogWritten(const QString& message, int level) override {
        lines << vst::PlainLogLine(message, level);
    }
    QStringList lines;
};

// Backup runs of a task with burning on, the plug-in found in its folder as vst finds it.
class OpticumBackupRun : public ::testing::Test {
protected:
    void SetUp() override {
        vst::test::EnsureQtApp();
        clock.setAutoAdvanceMs(500); // the run's opening pause passes at once
        // At the default idle priority a loaded test machine starves the run for minutes.
        options.Set(vst::opt::Priority, QStringLiteral("3"));
        home.dir().write("src/a.txt", "alpha");
        home.dir().write("src/sub/b.txt", "beta");
        const QString target = path("out");
        QDir().mkpath(target);
        task.ArcName = QStringLiteral("Docs");
        task.DTFormat = 3;
        task.TargetPath = target;
        task.IsWarning = false;
        task.Include = {path("src")};
        task.Vars.AddVar(QStringLiteral("Opticum_Enable"), QStringLiteral("1"), true, false);
        task.Vars.AddVar(QStringLiteral("Opticum_Drive"), QStringLiteral("0"), true, false);
        task.SaveToFile();

        const auto folder = home.dir().mkdir("plugins");
        std::filesystem::copy_file(vst::test::binPath("Opticum.plu"), folder / "Opticum.plu");
        plugins.FindPlugins(QString::fromStdString(folder.string()));
        std::filesystem::create_directories(home.dir() / "discs");
        // The default drive. Only its folder exists so far, so the first burn meets a blank disc;
        // a test may write the ini again before run() to choose another drive.
        WriteBurnerIni({"stdio:" + disc.string()});
    }

    QString path(const char* name) const {
        return QString::fromStdString((home.dir() / name).string());
    }

    QString run() {
        QString result;
        vst::TArcThread* worker =
            vst::StartRun(nullptr, task, true,
                          vst::RunEnvironment{&options, &plugins, &host, &runs, nullptr, {}, {}});
        const QObject here; // the result is delivered on this thread
        // The worker runs on another thread. With "here" as context the lambda is queued to this
        // thread, so writing "result" needs no lock. "here" is declared after "result" and
        // destroyed before it, which ends the connection in time.
        QObject::connect(worker, &vst::TArcThread::RunFinished, &here,
                         [&](const QString& r) { result = r; });
        EXPECT_TRUE(vst::test::ProcessEventsUntil([&] { return !runs.IsBusy(task); }));
        // The task can leave the registry before the queued signal is handled, so the end of the
        // run alone does not mean that the result is there.
        EXPECT_TRUE(vst::test::ProcessEventsUntil([&] { return !result.isEmpty(); }));
        return result;
    }

    vst::test::IsolatedHome home;
    vst::test::FakeClock clock;
    vst::OptionsList options;
    vst::TPluginsList plugins;
    RecordingHost host;
    vst::RunRegistry runs;
    vst::TTask task{QStringLiteral("Docs")};
    // Built from home, so it must stay declared after it: members are initialized in the order of
    // declaration.
    std::filesystem::path disc = home.dir() / "discs" / "backup.iso";
};

TEST_F(OpticumBackupRun, ABlankDiscTakesTheArchiveAndTheNextRunAppends) {
    const QString success =
        QStringLiteral("info: Plugin: \"Burn CD (Nero Burning ROM)\". Task: \"Docs\". Operation: "
                       "burn. Result: success. Total: 0 Mb.");
    EXPECT_EQ(run(), QStringLiteral("Success"));
    EXPECT_TRUE(host.lines.contains(success)) << host.lines.join(u'\n').toStdString();
    EXPECT_EQ(DiscListing(disc), (Names{"Docs2024-03-05.zip"}));

    const auto copy = home.dir() / "extracted.zip";
    // Takes the archive off the disc again and tests it, since a listing proves only that the name
    // is there.
    ASSERT_EQ(ExtractFromDisc(disc, "Docs2024-03-05.zip", copy), 0);
    const auto check = vst::test::unzipTest(copy);
    EXPECT_EQ(check.exitCode, 0) << check.output;

    // One day later the dated name becomes Docs2024-03-06.zip, so the second archive does not
    // replace the first.
    clock.advanceSeconds(24 * 3600);
    // Without this the success line of the first run would satisfy the check of the second.
    host.lines.clear();
    EXPECT_EQ(run(), QStringLiteral("Success"));
    EXPECT_TRUE(host.lines.contains(success)) << host.lines.join(u'\n').toStdString();
    EXPECT_EQ(DiscListing(disc), (Names{"Docs2024-03-05.zip", "Docs2024-03-06.zip"}));
    // Two sessions show that the second run added to the disc and did not write it anew.
    EXPECT_EQ(SessionCount(disc), 2);
}

TEST_F(OpticumBackupRun, AFailedBurnTurnsTheRunsResultIntoErrors) {
    // The folder "nowhere" is never created, so the drive has no disc. The failure has to reach
    // the result of the whole run, not only the log.
    WriteBurnerIni({"stdio:" + (home.dir() / "nowhere" / "disc.iso").string()});
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_TRUE(host.lines.contains(QStringLiteral(
        "error: Plugin: \"Burn CD (Nero Burning ROM)\". Task: \"Docs\". Error. No disk.")))
        << host.lines.join(u'\n').toStdString();
}

} // namespace
} // namespace opticum::test
