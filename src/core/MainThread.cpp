#include "MainThread.h"

#include "QueuedCalls.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace vst {
namespace {

// Made with the application object, on its thread.
QPointer<QueuedCalls> mainThreadCalls;

void makeMainThreadCalls() {
    mainThreadCalls = new QueuedCalls(QCoreApplication::instance());
}
Q_COREAPP_STARTUP_FUNCTION(makeMainThreadCalls)

} // namespace

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnMainThread(const std::function<void()>& function) {
    if (IsMainThread()) {
        function();
        return;
    }
    // The wait is the standard library's, which ThreadSanitizer sees, as it sees the
    // queued call's hand-off.
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    std::exception_ptr failure;
    mainThreadCalls->Post([&] {
        try {
            function();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard guard(lock);
        done = true;
        doneChanged.notify_one();
    });
    std::unique_lock waiting(lock);
    doneChanged.wait(waiting, [&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vst
