// The alert command of a run that ended with errors or warnings: started with the task
// name, the result and the log path, never through a shell, from any path.

#include "RunFixture.h"

#include "PluginTestSupport.h"
#include "RunAlerts.h"

#include <QFileDevice>

namespace vst {
namespace {

using test::BackupRun;

class RunAlertCommand : public BackupRun {
protected:
    void SetUp() override {
        BackupRun::SetUp();
        // Notifications are the shell test's: here no session bus is found.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
        calls = root("calls.txt");
        // Spaces, both quotes and a shell character in the folder and the file name.
        const QString folder = root("alert \"cmd\" it's $HOME");
        QDir().mkpath(folder);
        command = folder + QStringLiteral("/my alert's \"x\".sh");
        QFile script(command);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '%1'\n")
                         .arg(calls)
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        options.Set(opt::AlertCommand, command);
        alerts = &runAlerts;
    }

    // The lines written by every call so far, once there are at least the given number.
    QStringList callLines(int atLeast) const {
        QStringList lines;
        test::ProcessEventsUntil([&] {
            QFile file(calls);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return lines.size() >= atLeast;
        });
        return lines;
    }

    RunAlerts runAlerts{options};
    QString calls;
    QString command;
};

TEST_F(RunAlertCommand, GetsTaskResultAndLogForErrorsAndWarningsOnly) {
    // A plug-in switched off for the task warns after every backup: that is no alert.
    test::PluginFolder folder;
    folder.add("answer2");
    const TPluginsList plugins = folder.load();
    EXPECT_EQ(run(true, &plugins), QStringLiteral("Success"));

    task.CopyTo = {root("unplugged")}; // a warning; the result stays "Success"
    EXPECT_EQ(run(), QStringLiteral("Success"));
    const QStringList warned = {QStringLiteral("3"), QStringLiteral("Docs"),
                                QStringLiteral("Warnings"), LogFile()};
    EXPECT_EQ(callLines(4), warned) << "the clean runs called nobody";

    task.CopyTo = {};
    task.Include = {source, root("missing")};
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    const QStringList failed = {QStringLiteral("3"), QStringLiteral("Docs"),
                                QStringLiteral("Errors"), LogFile()};
    EXPECT_EQ(callLines(8), warned + failed);
}

TEST_F(RunAlertCommand, ACommandThatCannotBeStartedIsLogged) {
    const QString missing = root("no such program");
    options.Set(opt::AlertCommand, missing);
    task.Include = {root("missing")};
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    const auto lines = test::logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              (test::LogLine{1, QStringLiteral("        Task: \"Docs\". The alert command \"%1\" "
                                               "cannot be started.")
                                    .arg(missing)}));
}

} // namespace
} // namespace vst
