#pragma once

#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace vst {

class OptionsList;

// Tells the user about a run that did not go cleanly: a desktop notification
// (org.freedesktop.Notifications) when a session bus is there, whose click opens the log,
// and the alert command of the settings. Main thread only.
class RunAlerts : public QObject {
    Q_OBJECT
public:
    explicit RunAlerts(const OptionsList& options, QObject* parent = nullptr);

    // After a run that ended with the result, having logged a warning or not. Returns a log
    // line when the alert command cannot be started, else an empty text.
    QString RunEnded(const QString& taskName, const QString& result, bool warned);
    // Waits until the notification server has answered every notification sent: for a
    // program that ends right after its run.
    void WaitForNotifications();

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    void Notify(const QString& taskName, const QString& alertResult, const QString& logPath);
    void ListenToNotifications();

    const OptionsList& options_;
    bool listening_ = false;
    std::map<uint, QString> logs_; // a shown notification's id and the log it opens
    std::vector<QDBusPendingCall> pending_;
};

// "Errors" or "Warnings" for a run that alerts, empty for one that went cleanly.
QString AlertResult(const QString& result, bool warned);

// Starts the program with the arguments as they are, never through a shell, and leaves it
// running. False when it cannot be started.
bool StartAlertCommand(const QString& program, const QStringList& arguments);

} // namespace vst
