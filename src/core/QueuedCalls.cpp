/*
 * Carries a function to the owner's thread inside a Qt event: Post wraps and queues it, and
 * event() unwraps and runs it there.
 */
#include "QueuedCalls.h"

#include "ThreadHandOff.h"

#include <QCoreApplication>
#include <QEvent>

namespace vst {
namespace {

class QueuedCall : public QEvent {
public:
    static QEvent::Type Kind() {
        // Registered once, on first use; initialising a static is thread-safe, so posters on
        // several threads share one number.
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    explicit QueuedCall(std::function<void()> call) : QEvent(Kind()), call_(std::move(call)) {}
    void Run() const { call_(); }

private:
    std::function<void()> call_;
};

} // namespace

QueuedCalls::QueuedCalls(QObject* owner) : QObject(owner) {}

void QueuedCalls::Post(std::function<void()> call) {
    auto* event = new QueuedCall(std::move(call));
    HandOffSent(event);
    // The queue owns the event from here and may deliver and delete it at once.
    QCoreApplication::postEvent(this, event);
}

bool QueuedCalls::event(QEvent* event) {
    // Before the event is read: its type was written by the poster.
    HandOffReceived(event);
    if (event->type() != QueuedCall::Kind())
        return QObject::event(event);
    static_cast<const QueuedCall*>(event)->Run();
    return true;
}

} // namespace vst
