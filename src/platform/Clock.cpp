/*
 * Routes time queries through one replaceable source, held in an atomic pointer so that it can be
 * swapped while other threads read it.
 */
#include "Clock.h"

#include <atomic>
#include <chrono>

namespace vst {
namespace {

class SystemClock : public ClockSource {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    std::uint32_t TickCount() const override {
        // Steady, so setting the wall clock doesn't move it.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<std::uint32_t>(ms.count());
    }
};

const SystemClock systemClock;
std::atomic<const ClockSource*> current{&systemClock};

} // namespace

QDateTime CurrentDateTime() {
    return current.load()->Now();
}
std::uint32_t TickCount() {
    return current.load()->TickCount();
}
void SetClockSource(const ClockSource* source) {
    // Only the pointer is kept, so the source must outlive its use.
    current.store(source ? source : &systemClock);
}

} // namespace vst
