/*
 * Starts rclone, waits for it in short slices and gathers its answer. Between slices Run cuts
 * standard error into lines, hands them to OnErrorLine, keeps the latest error as the reason, and
 * looks for a stop or a passed deadline. Either one ends the process group through endGroup, and
 * what was already written is still collected. Failures are reported in the RcloneResult rather
 * than thrown.
 */
#include "RcloneProcess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vst {
namespace {

constexpr int kPollMs = 200;
constexpr int kTermGraceMs = 5000;

// A line of the log worth showing as the reason of a failure: errors, not statistics.
bool isErrorLine(const QByteArray& line) {
    // Lines that are not JSON have no level to judge by, so any that is not blank counts as an
    // error.
    const QJsonDocument json = QJsonDocument::fromJson(line);
    if (json.isObject()) {
        const QString level = json.object().value(QStringLiteral("level")).toString();
        return level == QLatin1String("error") || level == QLatin1String("critical") ||
               level == QLatin1String("fatal");
    }
    return !line.trimmed().isEmpty();
}

void endGroup(QProcess& process) {
    const auto pid = static_cast<pid_t>(process.processId());
    // A pid of 0 means the process is not running; kill with 0 would signal this program's own
    // group.
    if (pid <= 0)
        return;
    ::kill(-pid, SIGTERM);
    // SIGTERM gives rclone five seconds to end by itself before the group is killed.
    if (!process.waitForFinished(kTermGraceMs)) {
        ::kill(-pid, SIGKILL);
        process.waitForFinished(-1);
    }
}

} // namespace

int RcloneTimeScale() {
    bool ok = false;
    const int scale = qEnvironmentVariableIntValue("VST_RCLONE_TIME_SCALE", &ok);
    return ok && scale >= 1 && scale <= 100 ? scale : 1;
}

QString RcloneLogMessage(const QByteArray& line) {
    const QJsonDocument json = QJsonDocument::fromJson(line);
    if (json.isObject())
        return json.object().value(QStringLiteral("msg")).toString().trimmed();
    // A plain line such as "<date> <time> ERROR : disk full" becomes "disk full".
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d (?:[A-Z]+ *: )?"));
    return QString::fromUtf8(line).trimmed().remove(stamp);
}

RcloneResult RcloneProcess::Run(const QStringList& arguments) const {
    RcloneResult result;
    QProcess process;
    process.setProgram(QStringLiteral("rclone"));
    process.setArguments(arguments);
    // A question from rclone meets end of file instead of waiting for an answer that cannot come.
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own group: a stop or a timeout ends rclone and whatever it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(-1)) {
        result.ErrorLine = process.error() == QProcess::FailedToStart
                               ? QStringLiteral("rclone is not installed (not found on PATH)")
                               : process.errorString();
        return result;
    }
    result.Started = true;
    QByteArray pending;
    const auto takeLines = [&] {
        pending += process.readAllStandardError();
        qsizetype end;
        // A read can end in the middle of a line: "ab\ncd" hands on "ab" and keeps "cd" until its
        // newline arrives.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (OnErrorLine)
                OnErrorLine(line);
            if (isErrorLine(line))
                result.ErrorLine = RcloneLogMessage(line);
        }
    };
    QDeadlineTimer deadline = TimeoutMs > 0 ? QDeadlineTimer(qint64(TimeoutMs) * RcloneTimeScale())
                                            : QDeadlineTimer::Forever;
    // waitForFinished also returns false when the process has already ended, so the state is
    // needed to leave the loop then.
    while (!process.waitForFinished(kPollMs) && process.state() != QProcess::NotRunning) {
        takeLines();
        if ((Stopped && Stopped()) || deadline.hasExpired()) {
            result.Stopped = Stopped && Stopped();
            endGroup(process);
            if (!result.Stopped)
                result.ErrorLine = QStringLiteral("rclone did not answer in time");
            break;
        }
    }
    takeLines();
    // A last line without a newline would otherwise stay in pending and its error be lost.
    if (!pending.isEmpty()) {
        pending += '\n';
        takeLines();
    }
    result.Output = process.readAllStandardOutput();
    // An rclone ended by a signal gets -1, so Ok() is false for it.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (result.ExitCode != 0 && result.ErrorLine.isEmpty())
        result.ErrorLine = QStringLiteral("rclone ended with status %1").arg(result.ExitCode);
    return result;
}

} // namespace vst
