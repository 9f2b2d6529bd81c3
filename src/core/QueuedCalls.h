#pragma once

#include <QObject>

#include <functional>

namespace vst {

// Runs functions later on the thread of the object it belongs to, in the order posted,
// from any thread. Calls still queued when the owner goes are dropped with it. What the
// poster wrote before posting is seen by the call, also by ThreadSanitizer, which cannot
// see the event queue's own locks.
class QueuedCalls : public QObject {
public:
    // Made on the owner's thread.
    explicit QueuedCalls(QObject* owner);

    void Post(std::function<void()> call);

protected:
    bool event(QEvent* event) override;
};

} // namespace vst
