/*
 * Runs the real vst program and judges it from outside, by exit codes, standard error, the files
 * in its data folder and its TCP port. Most tests lay out settings and tasks in an isolated home,
 * start the program with startVst, which returns once it runs, then look at the effects and end it
 * with a signal. The order matters: files are written before the start, and what the program saves
 * at exit is read after it has ended. Each test has a home of its own, so the one-instance rule,
 * which goes by data folder, does not tie them together.
 */
#include "FreePort.h"
#include "Process.h"
#include "VstProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace vst {
namespace {

using test::startVst;
using test::vstPath;
using test::waitFor;

TEST(VstProgram, HeadlessRunsADueTaskOnceAndEndsCleanlyOnSigterm) {
    test::IsolatedHome home;
    home.dir().write("src/a.txt", "alpha");
    const QString target = QString::fromStdString((home.dir() / "out").string());
    QDir().mkpath(target);
    // A time of day one minute back, together with a last run in 2020, makes the task due as soon
    // as the scheduler looks.
    const QString due =
        QDateTime::currentDateTime().addSecs(-60).time().toString(QStringLiteral("HH:mm:ss"));
    home.writeTask(QStringLiteral("Due"),
                   "[Parameters]\nArcName=Due\nDTFormat=9\nTargetPath=" + target.toStdString() +
                       "\nIsWarning=0\nPDateTime=2020-01-01 00:00:00\n[Include]\n0=~" +
                       (home.dir() / "src").string() + "\n[Schedule]\n0=~-1," + due.toStdString() +
                       ",0,0,0\n");

    auto vst = startVst(home);
    // Reads the task file anew on each call, so the wait below sees the result when the program
    // writes it.
    const auto result = [&] {
        return test::readFile((home.tasks() + QStringLiteral("/Due.ini")).toStdString());
    };
    ASSERT_TRUE(
        waitFor([&] { return result().find("PResult=Success") != std::string::npos; }, 30000))
        << vst->readAllStandardError().toStdString();
    // A few more ticks must not start it again.
    QThread::msleep(2500);
    // Still one archive after the pause. The count of "started" lines further down covers the same
    // rule from the log, where a repeated run would show even if it wrote over the same file.
    EXPECT_EQ(QDir(target).entryList({QStringLiteral("*.zip")}).size(), 1);

    ::kill(static_cast<pid_t>(vst->processId()), SIGTERM);
    ASSERT_TRUE(vst->waitForFinished(15000));
    EXPECT_EQ(vst->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vst->exitCode(), 0);
    // Read only after the process has ended, so the rest of its error output is complete.
    const QString log = QString::fromUtf8(vst->readAllStandardError());
    EXPECT_EQ(log.count(QStringLiteral("Backup \"Due\" started.")), 1) << log.toStdString();
    EXPECT_TRUE(QFile::exists(home.data() + QStringLiteral("/vst.ini"))); // settings saved at exit
}

TEST(VstProgram, SecondStartSignalsTheFirstAndEnds) {
    test::IsolatedHome home;
    auto first = startVst(home);
    // runProcess gives back an exit code, so the second start has to end by itself, with 0, while
    // the first goes on running.
    const auto second = test::runProcess(vstPath().toStdString(),
                                         {"--headless", "--home", home.data().toStdString()});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(first->state(), QProcess::Running);

    // Another data folder is another instance.
    test::IsolatedHome other;
    auto third = startVst(other);
    EXPECT_EQ(third->state(), QProcess::Running);

    // SIGINT must end the program as cleanly as the SIGTERM used in the other tests.
    for (auto* process : {first.get(), third.get()}) {
        ::kill(static_cast<pid_t>(process->processId()), SIGINT);
        EXPECT_TRUE(process->waitForFinished(15000));
        EXPECT_EQ(process->exitCode(), 0);
    }
}

TEST(VstProgram, StartsAtTheSameMomentLeaveExactlyOneInstance) {
    test::IsolatedHome home;
    // Each start waits for a line on a pipe; the lines, written at once, let them all go
    // at the same moment.
    const QString gate = QString::fromStdString((home.dir() / "gate").string());
    // A shell that opens the pipe for reading blocks until someone opens it for writing, which
    // holds the starts back.
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    constexpr int count = 16;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < count; ++i) {
        auto& process = starts.emplace_back(std::make_unique<QProcess>());
        process->setReadChannel(QProcess::StandardError);
        // With sh -c the first extra argument becomes $0, here the gate, and the rest become "$@",
        // the program and its arguments. exec replaces the shell, so the process id and standard
        // error held by QProcess belong to vst itself and signals reach it.
        process->start(QStringLiteral("sh"),
                       {QStringLiteral("-c"), QStringLiteral("read go < \"$0\"; exec \"$@\""), gate,
                        vstPath(), QStringLiteral("--headless"), QStringLiteral("--home"),
                        home.data()});
        ASSERT_TRUE(process->waitForStarted(10000));
    }
    QThread::msleep(200); // the shells reach the pipe
    QFile go(gate);
    // Opening for writing frees the waiting shells, and Unbuffered passes the lines on in the
    // write call itself.
    ASSERT_TRUE(go.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Sixteen newlines for sixteen shells: read takes a pipe byte by byte up to the end of its
    // line, so each shell uses up one and leaves the others theirs.
    go.write(QByteArray(count, '\n'));
    int running = 0;
    for (const auto& process : starts) {
        QByteArray said;
        // True for the start that became the instance; the others end without the line, which
        // makes readUntil return false.
        if (test::readUntil(*process, said, "running without windows")) {
            ++running;
            continue;
        }
        // Already ended, or ending now.
        ASSERT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(30000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        // Losing the race is no error: such a start ends with 0, like the second start in the test
        // above.
        EXPECT_EQ(process->exitCode(), 0) << said.toStdString();
    }
    EXPECT_EQ(running, 1);
    for (const auto& process : starts) {
        // The check is needed because an ended QProcess has process id 0, and kill with 0 would
        // signal the test's own process group.
        if (process->state() == QProcess::Running) {
            EXPECT_TRUE(test::endsCleanlyOn(*process, SIGTERM));
        }
    }
}

TEST(VstProgram, AnswersTheMonitorWhenEnabled) {
    test::IsolatedHome home;
    const quint16 port = test::FreeTcpPort();
    // The password is written in plain text here, so the last check can tell that the program
    // replaced it on saving.
    home.dir().write("data/vst.ini", "[System]\nOption_web_enable=1\nOption_web_port=" +
                                         std::to_string(port) + "\nOption_web_password=secret\n");
    home.writeTask(QStringLiteral("Nightly"), "[Parameters]\nArcName=Nightly\n");
    const auto passwordFile = home.dir().write("password", "secret\n");
    auto vst = startVst(home);
    const auto cli = test::binPath("vst-cli").string();
    for (const char* report : {"tasks", "dirs", "log"}) {
        const auto answer =
            test::runProcess(cli, {"monitor", "--host", "127.0.0.1", "--port", std::to_string(port),
                                   "--password-file", passwordFile.string(), report});
        EXPECT_EQ(answer.exitCode, 0) << report << ": " << answer.output;
        // The log report only has to be answered; the task has not run, so its name is not
        // expected there.
        if (std::string(report) != "log") {
            EXPECT_NE(answer.output.find("Nightly"), std::string::npos) << answer.output;
        }
    }
    // The same request with a wrong password must fail, which shows that the answers above
    // depended on the right one.
    const auto wrongFile = home.dir().write("wrong", "guess\n");
    EXPECT_EQ(
        test::runProcess(cli, {"monitor", "--host", "127.0.0.1", "--port", std::to_string(port),
                               "--password-file", wrongFile.string(), "tasks"})
            .exitCode,
        1);
    ::kill(static_cast<pid_t>(vst->processId()), SIGTERM);
    // Must come before the file is read, as the settings are saved at exit.
    ASSERT_TRUE(vst->waitForFinished(15000));
    EXPECT_EQ(vst->exitCode(), 0);
    // The password went back into the file protected.
    EXPECT_EQ(
        test::readFile((home.data() + QStringLiteral("/vst.ini")).toStdString()).find("=secret"),
        std::string::npos);
}

TEST(VstProgram, OpensNoPortUnlessEnabled) {
    test::IsolatedHome home;
    const quint16 port = test::FreeTcpPort();
    // The port is set but Option_web_enable is left out, so a listener here would mean that the
    // port alone switches the monitor on.
    home.dir().write("data/vst.ini", "[System]\nOption_web_port=" + std::to_string(port) + "\n");
    auto vst = startVst(home);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(socket.waitForConnected(1000));
    ::kill(static_cast<pid_t>(vst->processId()), SIGTERM);
    EXPECT_TRUE(vst->waitForFinished(15000));
}

TEST(VstProgram, ArgumentsNotUnderstoodAreWarnedAboutAndTheProgramStarts) {
    test::IsolatedHome home;
    QByteArray said;
    // The same switch is given twice in different case. Only the first spelling, /HIDE, is warned
    // about, so '/hide' must not appear below.
    auto vst = startVst(
        home, {QStringLiteral("/HIDE"), QStringLiteral("--bogus"), QStringLiteral("/hide")}, &said);
    const QString text = QString::fromUtf8(said);
    for (const char* argument : {"/HIDE", "--bogus"})
        EXPECT_EQ(text.count(
                      QStringLiteral("'%1', which is not understood").arg(QLatin1String(argument))),
                  1)
            << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("'/hide'"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Usage"))) << text.toStdString();
    EXPECT_TRUE(test::endsCleanlyOn(*vst, SIGTERM));
}

TEST(VstProgram, HomeWithoutAFolderGivesUsageAndHelpIsAnswered) {
    // Here --home has no value after it. runProcess returning shows that the program ended with 2
    // instead of starting on some default folder.
    EXPECT_EQ(test::runProcess(vstPath().toStdString(), {"--home"}).exitCode, 2);
    const auto help = test::runProcess(vstPath().toStdString(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--home DIR"), std::string::npos) << help.output;
}

} // namespace
} // namespace vst
