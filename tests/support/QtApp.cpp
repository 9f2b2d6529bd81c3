/*
 * Gives tests a Qt application object and a way to wait on a condition while events are still
 * delivered.
 */
#include "QtApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace vst::test {

void EnsureQtApp() {
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "vst-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves deleteLater objects alone when no event loop is running, so their
        // deletion is sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

} // namespace vst::test
