/*
 * Passes the login service's sleep notice from the D-Bus system bus on to the scheduler once Start
 * has subscribed.
 */
#include "SleepWatcher.h"

#include "Scheduler.h"

#include <QDBusConnection>

namespace vst {

SleepWatcher::SleepWatcher(TaskScheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler) {}

bool SleepWatcher::Start() {
    QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected() &&
           bus.connect(QStringLiteral("org.freedesktop.login1"),
                       QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"),
                       QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));
}

// The flag is true just before the machine sleeps and false after it wakes.
void SleepWatcher::OnPrepareForSleep(bool starting) {
    scheduler_.NoteSleep(starting);
}

} // namespace vst
