/*
 * Drives a real AppCore with no windows shown: a fake user interface records messages and
 * questions, a fake clock decides when time passes, and the home folder is isolated. The home, and
 * whatever settings or tasks a test needs, is set up before the core starts, because Start is what
 * picks them up. Runs and archive operations finish through the Qt event loop, so the tests pump
 * events until a condition holds before they look at results.
 */
#include "AppCore.h"
#include "FakeClock.h"
#include "HtmlLog.h"
#include "IsolatedHome.h"
#include "Paths.h"
#include "QtApp.h"
#include "RecordingUi.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vst {
namespace {

TEST(AppCore, ConfirmQuitAsksOnlyWhileARunHoldsATask) {
    test::EnsureQtApp();
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("T"), "[Parameters]\nArcName=T\n");
    test::FakeClock clock; // a run waits in its opening pause until the clock moves
    AppCore core(false);
    core.Start();
    TTask& task = *core.Tasks().At(0);
    // Both answers go through the same core and task, so the run of the first pass has to be over
    // before the second starts. The recording interface is made anew each time and begins with
    // empty lists.
    for (const bool answer : {false, true}) {
        test::RecordingUi ui(answer);
        // With no run there is nothing to lose: quitting is granted without a question, even in
        // the first pass where the interface would answer no.
        EXPECT_TRUE(core.ConfirmQuit());
        EXPECT_TRUE(ui.questions.isEmpty());
        // Zero keeps the clock still, so the run stays in its pause during the checks. In the
        // second pass it also undoes the 500 set at the end of the first.
        clock.setAutoAdvanceMs(0);
        ASSERT_TRUE(core.RunNow(task.TaskName));
        EXPECT_TRUE(core.IsRunning(task));
        EXPECT_EQ(core.ConfirmQuit(), answer);
        EXPECT_EQ(ui.questions, QStringList{QStringLiteral(
                                    "The task has started. Abort the current operation?")});
        // Moving the clock again lets the pause run out and the task end.
        clock.setAutoAdvanceMs(500);
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.IsBusy(); }));
        EXPECT_TRUE(core.Progress().Runs.empty());
    }
}

TEST(AppCore, ShutdownSavesTheSettingsKeepingUnknownKeys) {
    test::EnsureQtApp();
    test::IsolatedHome home;
    // Neither Plugin_key nor Left is set through the core, so both can reach the saved file only
    // by being carried over.
    home.dir().write("data/vst.ini", "[System]\nPlugin_key=kept\n[Form]\nLeft=3\n");
    {
        // The inner scope matters: Shutdown is not called here, so the save comes from the core
        // being destroyed, and the file is read only after that.
        AppCore core(false);
        core.Start();
        core.Options().Set(opt::ShowIcon, QStringLiteral("0"));
    }
    const std::string saved = test::readFile(home.dir() / "data/vst.ini");
    EXPECT_NE(saved.find("Plugin_key=kept"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Option_show_icon=0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Left=3"), std::string::npos) << saved;
}

// Not on standard error alone: the log and the windows hear of it.
TEST(AppCore, SettingsThatCannotBeSavedAreLogged) {
    test::EnsureQtApp();
    test::IsolatedHome home;
    // Declared outside the scope of the core because the connected lambda writes to it until the
    // core is gone.
    QStringList heard;
    {
        AppCore core(false);
        core.Start();
        QObject::connect(&core, &AppCore::LogEntryWritten, [&](const QString& message, int level) {
            if (level == LogError)
                heard << message;
        });
        ASSERT_TRUE(QDir().mkpath(SettingsFile())); // a folder stands where the file goes
        core.Shutdown();
    }
    // Shutdown was called and the core was then destroyed as well, yet the failure may be told
    // only once.
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(heard[0].startsWith(QStringLiteral("The settings cannot be saved: ")))
        << heard[0].toStdString();
    EXPECT_NE(test::readFile(home.data().toStdString() + "/log.html").find(heard[0].toStdString()),
              std::string::npos);
}

TEST(AppCore, OneArchiveOperationAtATimeHoldsItsTask) {
    test::EnsureQtApp();
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("T"), "[Parameters]\nArcName=T\n");
    // The file exists but holds plain text, so the operation starts normally and ends with a bad
    // format report.
    const QString text =
        QString::fromStdString(home.dir().write("notes.zip", "not an archive").string());
    test::RecordingUi ui;
    AppCore core(false);
    core.Start();
    TTask& task = *core.Tasks().At(0);
    std::vector<bool> snapshots; // whether each progress snapshot names the worker
    // Connected before the operation starts, otherwise the first snapshot would be missed.
    QObject::connect(&core, &AppCore::ProgressChanged, [&](const ProgressSnapshot& progress) {
        snapshots.push_back(progress.Operation.has_value());
    });
    ASSERT_TRUE(core.StartArchiveOperation(task.TaskName, ArchiveOperations::Test, {text}));
    // No events are processed between the two calls, so the first operation still holds the task
    // when the second asks for it.
    EXPECT_FALSE(core.StartArchiveOperation(task.TaskName, ArchiveOperations::Test, {text}));
    EXPECT_EQ(ui.messages.size(), 1u) << "the second is refused with a word";
    EXPECT_TRUE(core.IsHeldByArchiveOperation(task));
    EXPECT_TRUE(core.IsBusy());
    // The end of the worker is noticed only while events are pumped; without this wait the
    // operation would still be listed.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.Progress().Operation; }));
    EXPECT_FALSE(core.IsBusy());
    // The windows hear of the worker at its start and are told once that it ended.
    ASSERT_FALSE(snapshots.empty());
    EXPECT_TRUE(snapshots.front());
    EXPECT_FALSE(snapshots.back());
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_TRUE(ui.reports[0].second.endsWith(QStringLiteral("Result: bad format.")));
}

// Every command names its task by key: one whose task went (a reload while a question was
// open) does nothing and says so.
TEST(AppCore, CommandsOnATaskThatIsGoneDoNothingAndSaySo) {
    test::EnsureQtApp();
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("Kept"), "[Parameters]\nArcName=Kept\n");
    // A real file, so that the last check can show that restoring for a missing task left the
    // archive alone.
    const QString archive =
        QString::fromStdString(home.dir().write("Gone.zip", "not an archive").string());
    AppCore core(false);
    core.Start();
    const QString gone = QStringLiteral("Gone");
    // The name labels the failing command in the trace. Commands that return a bool are also
    // checked for false; the others are judged by the message alone.
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"run now", [&] { EXPECT_FALSE(core.RunNow(gone)); }},
        {"restore in place", [&] { core.RestoreInPlace(gone, archive, true); }},
        {"test",
         [&] {
             EXPECT_FALSE(core.StartArchiveOperation(gone, ArchiveOperations::Test, {archive}));
         }},
        {"delete", [&] { EXPECT_FALSE(core.DeleteTask(gone)); }},
        {"duplicate", [&] { core.DuplicateTasks({gone}); }},
        {"change password", [&] { EXPECT_FALSE(core.ChangePassword(gone, "secret")); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        // The interface would say yes to anything, so a command that asked before looking up its
        // task would go ahead instead of being stopped by a refusal.
        test::RecordingUi ui(true);
        command();
        EXPECT_EQ(ui.messages, QStringList{QStringLiteral("The task \"Gone\" no longer exists.")});
        EXPECT_TRUE(ui.questions.isEmpty());
        EXPECT_FALSE(core.IsBusy());
    }
    EXPECT_EQ(core.Tasks().Count(), 1);
    EXPECT_TRUE(QFileInfo::exists(archive));
}

// Option_catch_up in vst.ini reaches the scheduler: a nightly time that passed before the
// program started runs at once, hours outside the catch-up window.
TEST(AppCore, CatchUpSettingRunsATimeMissedBeforeTheStart) {
    test::EnsureQtApp();
    test::IsolatedHome home;
    home.writeSettings("Option_catch_up=1\n");
    home.dir().write("src/a.txt", "alpha");
    const std::string root = home.dir().path().string();
    // The last run is recorded at 02:00:05 on 4 March, just after that night's time. The clock
    // below starts at 09:00 on 5 March, so the 02:00 of that day was missed by seven hours.
    home.writeTask(QStringLiteral("Night"),
                   "[Parameters]\nArcName=Night\nIsWarning=0\nTargetPath=" + root +
                       "\nPDateTime=2024-03-04 02:00:05\n[Include]\n0=~" + root +
                       "/src\n[Schedule]\n0=~-1,02:00:00,0,0,0\n");
    // The clock has to be in place before the core starts, since Start must already see the later
    // time.
    test::FakeClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    clock.setAutoAdvanceMs(500); // the run's opening pause passes at once
    AppCore core(false);
    core.Start();
    const TTask& task = *core.Tasks().At(0);
    // Nothing here calls RunNow, so the date moving from 4 to 5 March proves that the scheduler
    // began the run.
    ASSERT_TRUE(
        test::ProcessEventsUntil([&] { return task.PDateTime.date() == QDate(2024, 3, 5); }));
    // The new date may show before the run has ended, so the result is read only once the core is
    // idle.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !core.IsBusy(); }));
    EXPECT_EQ(task.PResult, QStringLiteral("Success"));
}

} // namespace
} // namespace vst
