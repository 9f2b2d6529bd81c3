#include "MainThread.h"

#include "ThreadHandOff.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace vst {

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnMainThread(const std::function<void()>& function) {
    if (IsMainThread()) {
        function();
        return;
    }
    std::exception_ptr failure;
    HandOffSent(&failure);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            HandOffReceived(&failure);
            try {
                function();
            } catch (...) {
                failure = std::current_exception();
            }
            HandOffSent(&failure);
        },
        Qt::BlockingQueuedConnection);
    HandOffReceived(&failure);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vst
