#include "IsolatedHome.h"
#include "Process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace vst {
namespace {

QString vstPath() { return QString::fromStdString(test::binPath("vst").string()); }

// Starts vst --headless on the home's data folder.
std::unique_ptr<QProcess> startVst(const test::IsolatedHome& home) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setReadChannel(QProcess::StandardError);
    process->start(vstPath(), {QStringLiteral("--headless"), QStringLiteral("--home"), home.data()});
    EXPECT_TRUE(process->waitForStarted(10000));
    // It says so once it listens for other starts and its scheduler runs.
    QByteArray said;
    while (!said.contains("running without windows") && process->waitForReadyRead(10000))
        said += process->readAllStandardError();
    EXPECT_TRUE(said.contains("running without windows")) << said.toStdString();
    return process;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition()) return true;
        QThread::msleep(50);
    }
    return condition();
}

TEST(VstProgram, HeadlessRunsADueTaskOnceAndEndsCleanlyOnSigterm) {
    test::IsolatedHome home;
    home.dir().write("src/a.txt", "alpha");
    const QString target = QString::fromStdString((home.dir() / "out").string());
    QDir().mkpath(target);
    const QString due = QDateTime::currentDateTime().addSecs(-60).time().toString(QStringLiteral("HH:mm:ss"));
    home.writeTask(QStringLiteral("Due"),
                   "[Parameters]\nArcName=Due\nDTFormat=9\nTargetPath=" + target.toStdString() +
                       "\nIsWarning=0\nPDateTime=2020-01-01 00:00:00\n[Include]\n0=~" +
                       (home.dir() / "src").string() + "\n[Schedule]\n0=~-1," + due.toStdString() + ",0,0,0\n");

    auto vst = startVst(home);
    const auto result = [&] {
        return test::readFile((home.tasks() + QStringLiteral("/Due.ini")).toStdString());
    };
    ASSERT_TRUE(waitFor([&] { return result().find("PResult=Success") != std::string::npos; }, 30000))
        << vst->readAllStandardError().toStdString();
    // A few more ticks must not start it again.
    QThread::msleep(2500);
    EXPECT_EQ(QDir(target).entryList({QStringLiteral("*.zip")}).size(), 1);

    ::kill(static_cast<pid_t>(vst->processId()), SIGTERM);
    ASSERT_TRUE(vst->waitForFinished(15000));
    EXPECT_EQ(vst->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vst->exitCode(), 0);
    const QString log = QString::fromUtf8(vst->readAllStandardError());
    EXPECT_EQ(log.count(QStringLiteral("Backup \"Due\" started.")), 1) << log.toStdString();
    EXPECT_TRUE(QFile::exists(home.data() + QStringLiteral("/vst.ini"))); // settings saved at exit
}

TEST(VstProgram, SecondStartSignalsTheFirstAndEnds) {
    test::IsolatedHome home;
    auto first = startVst(home);
    const auto second = test::runProcess(vstPath().toStdString(), {"--headless", "--home", home.data().toStdString()});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(first->state(), QProcess::Running);

    // Another data folder is another instance.
    test::IsolatedHome other;
    auto third = startVst(other);
    EXPECT_EQ(third->state(), QProcess::Running);

    for (auto* process : {first.get(), third.get()}) {
        ::kill(static_cast<pid_t>(process->processId()), SIGINT);
        EXPECT_TRUE(process->waitForFinished(15000));
        EXPECT_EQ(process->exitCode(), 0);
    }
}

TEST(VstProgram, BadArgumentsGiveUsage) {
    EXPECT_EQ(test::runProcess(vstPath().toStdString(), {"--bogus"}).exitCode, 2);
    EXPECT_EQ(test::runProcess(vstPath().toStdString(), {"--home"}).exitCode, 2);
    EXPECT_EQ(test::runProcess(vstPath().toStdString(), {"--help"}).exitCode, 0);
}

} // namespace
} // namespace vst
