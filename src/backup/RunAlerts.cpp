/*
 * Alerts the user to a run that ended with errors or warnings, through a desktop notification and
 * a configured command. RunEnded decides with AlertResult whether to alert; Notify then sends
 * without blocking, and the server's reply brings the id under which the log path is stored. A
 * later click signal looks the path up by that id, and the closing signal removes it. Replies and
 * signals reach the object through the event loop, so it has to stay alive for a click to work.
 */
#include "RunAlerts.h"

#include "Options.h"
#include "Paths.h"
#include "RunMessages.h"
#include "UiPort.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>

namespace vst {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Limits how long a call may go unanswered, and so also each single wait in WaitForNotifications.
constexpr int kNotifyTimeoutMs = 10000;

// Without an address or the user's bus socket, asking for the session bus could start one
// of its own (autolaunch); a headless machine has none to show notifications anyway.
bool sessionBusPresent() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

// Errors outrank warnings: "Errors" with a warning stays "Errors". Any other result counts only
// through the warned flag.
QString AlertResult(const QString& result, bool warned) {
    if (result == QLatin1String("Errors"))
        return result;
    return warned ? QStringLiteral("Warnings") : QString();
}

// The return value tells whether the program started, not how it ended.
bool StartAlertCommand(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

RunAlerts::RunAlerts(const OptionsList& options, QObject* parent)
    : QObject(parent), options_(options) {}

QString RunAlerts::RunEnded(const QString& taskName, const QString& result, bool warned) {
    const QString alertResult = AlertResult(result, warned);
    if (alertResult.isEmpty())
        return {};
    const QString logPath = LogFile();
    if (sessionBusPresent())
        Notify(taskName, alertResult, logPath);
    const QString command = options_.AlertCommand();
    // An empty command means none is set, and the short circuit then starts nothing. The command
    // receives task name, result and log path in this order, which users' scripts rely on.
    if (command.isEmpty() || StartAlertCommand(command, {taskName, alertResult, logPath}))
        return {};
    return runlog::AlertCommandFailed(taskName, command);
}

void RunAlerts::Notify(const QString& taskName, const QString& alertResult,
                       const QString& logPath) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before sending, so that a quick click is not missed.
    ListenToNotifications();
    const bool errors = alertResult == QLatin1String("Errors");
    const QString summary = QStringLiteral("Backup \"%1\": %2").arg(taskName, alertResult);
    const QString body =
        errors ? QStringLiteral("The run ended with errors. Click to open the log.")
               : QStringLiteral("The run ended with warnings. Click to open the log.");
    QVariantMap hints;
    // The notification specification wants urgency as a byte, 1 for normal and 2 for critical; a
    // plain int would travel as another D-Bus type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(errors ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vestary"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Order and types must match the Notify signature. The 0 replaces no earlier notification, -1
    // leaves the expiry to the server, and "default" is the action key that OnActionInvoked
    // compares with.
    call << QStringLiteral("Vestary") << uint{0} << QStringLiteral("vestary") << summary << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open the log")} << hints
         << int{-1};
    const QDBusPendingCall pending = bus.asyncCall(call, kNotifyTimeoutMs);
    // Answered calls are dropped at each send, so the list does not grow over a long session.
    std::erase_if(pending_, [](const QDBusPendingCall& sent) { return sent.isFinished(); });
    pending_.push_back(pending);
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, logPath](QDBusPendingCallWatcher* finished) {
                // A desktop without a notification server answers with an error: the log
                // and the alert command still tell.
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isValid())
                    logs_[reply.value()] = logPath;
                // Deleted later because the watcher is still emitting its signal here.
                finished->deleteLater();
            });
}

void RunAlerts::ListenToNotifications() {
    if (listening_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Both subscriptions must succeed; otherwise the flag stays false and the next notification
    // tries again.
    listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                             SLOT(OnActionInvoked(uint, QString))) &&
                 bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"),
                             this, SLOT(OnNotificationClosed(uint, uint)));
}

void RunAlerts::WaitForNotifications() {
    for (QDBusPendingCall& pending : pending_)
        pending.waitForFinished();
    pending_.clear();
}

// The signal may concern another program's notification, so an unknown id is ignored.
void RunAlerts::OnActionInvoked(uint id, const QString& action) {
    const auto shown = logs_.find(id);
    if (shown == logs_.end() || action != QLatin1String("default"))
        return;
    Ui().OpenWithDesktop(shown->second);
}

void RunAlerts::OnNotificationClosed(uint id, uint) {
    logs_.erase(id);
}

} // namespace vst
