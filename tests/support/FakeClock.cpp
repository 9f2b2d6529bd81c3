#include "FakeClock.h"

namespace vst::test {

FakeClock::FakeClock(const QDateTime& start) : now_(start) { SetClockSource(this); }

FakeClock::~FakeClock() { SetClockSource(nullptr); }

std::uint32_t FakeClock::tickCount() const {
    const std::uint32_t tick = tick_;
    tick_ += autoAdvanceMs_;
    return tick;
}

void FakeClock::advanceMs(qint64 ms) {
    now_ = now_.addMSecs(ms);
    tick_ += static_cast<std::uint32_t>(ms);
}

} // namespace vst::test
