#include "WaitProcessing.h"

#include "Clock.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace vst {
namespace {

// How often the counter is read again while nothing else happens.
constexpr std::uint32_t pollMs = 20;

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Unsigned difference, so a counter that wrapped past 2^32 still measures correctly.
std::uint32_t elapsedSince(std::uint32_t start) {
    return TickCount() - start;
}

} // namespace

void WaitProcessing(std::uint32_t milliseconds) {
    const std::uint32_t start = TickCount();
    if (onMainThread()) {
        // The timer wakes the blocking dispatch, so the wait neither spins nor oversleeps.
        QTimer wake;
        wake.start(static_cast<int>(pollMs));
        while (elapsedSince(start) < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return;
    }
    for (std::uint32_t elapsed = elapsedSince(start); elapsed < milliseconds;
         elapsed = elapsedSince(start))
        QThread::msleep(std::min(pollMs, milliseconds - elapsed));
}

} // namespace vst
