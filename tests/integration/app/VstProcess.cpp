/*
 * Starts the real vst program for the integration tests, follows what it writes to standard error
 * and stops it by signal. startVst hands over to startVstOn, which returns once readUntil has seen
 * the start-up line. Failed expectations there are recorded, but the process is still returned, so
 * callers go on with it.
 */
#include "VstProcess.h"

#include "Process.h"

#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace vst::test {

QString vstPath() {
    return QString::fromStdString(binPath("vst").string());
}

std::unique_ptr<QProcess> startVst(const IsolatedHome& home, const QStringList& extraArgs,
                                   QByteArray* said) {
    return startVstOn(home.data(), extraArgs, said);
}

std::unique_ptr<QProcess> startVstOn(const QString& dataFolder, const QStringList& extraArgs,
                                     QByteArray* said) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // readUntil depends on this: waitForReadyRead watches the current read channel, which would
    // otherwise be standard output.
    process->setReadChannel(QProcess::StandardError);
    process->start(vstPath(),
                   QStringList{QStringLiteral("--headless"), QStringLiteral("--home"), dataFolder} +
                       extraArgs);
    EXPECT_TRUE(process->waitForStarted(10000));
    // It says so once it listens for other starts and its scheduler runs.
    QByteArray text;
    EXPECT_TRUE(readUntil(*process, text, "running without windows")) << text.toStdString();
    if (said)
        *said = text;
    return process;
}

bool readUntil(QProcess& process, QByteArray& said, const QByteArray& text) {
    while (!said.contains(text) && process.waitForReadyRead(30000))
        said += process.readAllStandardError();
    // Takes what came in after the last wait, such as the final words of a process that has ended.
    said += process.readAllStandardError();
    return said.contains(text);
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    // One last look, so a condition met during the final sleep still counts.
    return condition();
}

bool endsCleanlyOn(QProcess& process, int signal, int timeoutMs) {
    ::kill(static_cast<pid_t>(process.processId()), signal);
    // A process killed by the signal reports CrashExit, so only one that handled it and returned 0
    // passes.
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace vst::test
