/*
 * Checks how two dialogs report whether rclone remotes answer, using the installed rclone program
 * and a configuration written for the test. The fixture points RCLONE_CONFIG at that file, so the
 * result does not depend on the remotes a user has set up. The status label gets its final text
 * some time after the dialog is built, so Shown() runs the event loop until it arrives and the
 * tests compare the text line by line. Environment variables belong to the whole process, which is
 * why changed ones are put back.
 */
#include "TFOptions.h"
#include "TPropTask.h"

#include "FreePort.h"
#include "IsolatedHome.h"
#include "MonitorServer.h"
#include "Options.h"
#include "Process.h"
#include "QtApp.h"
#include "RunRegistry.h"
#include "Task.h"
#include "TasksList.h"
#include "WidgetsApp.h"

#include <QLabel>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fstream>

namespace vst {
namespace {

// A temporary rclone configuration: "here" is a local folder, "gone" an SFTP server on
// a port where nothing listens.
class OffsiteStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty())
            GTEST_SKIP() << "rclone is not installed";
        const int closedPort = test::FreeTcpPort();
        const auto config = home.dir() / "rclone.conf";
        // The temporary stream closes the file at the end of this statement, before a dialog can
        // start rclone on it. rclone expects "pass" in its obscured form, so the word goes through
        // "rclone obscure" first.
        std::ofstream(config)
            << "[here]\ntype = local\n\n[gone]\ntype = sftp\nhost = 127.0.0.1\nport = "
            << closedPort
            << "\nuser = u\npass = " << test::runProcess("rclone", {"obscure", "p"}).output << "\n";
        savedConfig_ = qgetenv("RCLONE_CONFIG");
        qputenv("RCLONE_CONFIG", QByteArray::fromStdString(config.string()));
    }
    void TearDown() override { qputenv("RCLONE_CONFIG", savedConfig_); }

    static QString Shown(QWidget& dialog, const char* label) {
        auto* status = dialog.findChild<QLabel*>(QString::fromLatin1(label));
        EXPECT_NE(status, nullptr) << label;
        // EXPECT_NE records the failure but lets the code run on, so a missing label has to be
        // caught here before it is read.
        if (!status)
            return {};
        test::ProcessEventsUntil(
            [status] {
                return !status->text().isEmpty() && status->text() != QStringLiteral("checking...");
            },
            60000);
        return status->text();
    }

    test::WidgetsAppGuard app;
    test::IsolatedHome home;
    QByteArray savedConfig_;
};

TEST_F(OffsiteStatusTest, SendToListShowsWhetherEachRemoteAnswers) {
    TTask task;
    task.TaskName = QStringLiteral("Docs");
    const QString folder = QString::fromStdString((home.dir() / "target").string());
    // Four entries give three status lines: the plain path names no remote and is left out, while
    // the others keep their order.
    task.CopyTo = {QStringLiteral("/not/a/remote"), QStringLiteral("here:") + folder,
                   QStringLiteral("gone:docs"), QStringLiteral("nosuch:docs")};
    TPropTask dialog(task, false);
    dialog.Fill();
    const QStringList lines = Shown(dialog, "offsiteStatus").split(QLatin1Char('\n'));
    // An ASSERT, since the lines below index the list up to 2.
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("here:%1: reachable").arg(folder));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("gone:docs: not reachable: ")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("connection refused"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2],
              QStringLiteral("nosuch:docs: no remote \"nosuch\" in rclone's configuration"));
}

TEST_F(OffsiteStatusTest, SettingsShowRcloneAndEveryRemote) {
    OptionsList options;
    TTasksList tasks;
    RunRegistry runs;
    MonitorServer monitor{tasks, options, runs};
    {
        TFOptions dialog(options, monitor);
        const QString shown = Shown(dialog, "rcloneStatus");
        // The file lists "here" first, but the label is expected in name order, with "gone" on
        // top.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("gone: not reachable: ")))
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("\nhere: reachable"))) << shown.toStdString();
    }
    const QByteArray path = qgetenv("PATH");
    // The folder is not created, so a search of PATH finds no rclone. The dialog below is built
    // after this change and has to look again.
    qputenv("PATH", QByteArray::fromStdString((home.dir() / "no-programs").string()));
    {
        TFOptions dialog(options, monitor);
        EXPECT_EQ(Shown(dialog, "rcloneStatus"),
                  QStringLiteral("rclone is not installed (not found on PATH)"));
    }
    qputenv("PATH", path);
}

} // namespace
} // namespace vst
