/*
 * Keeps a settable date and a separate tick counter behind one mutex, and is itself the clock
 * source from construction until destruction passes null.
 */
#include "FakeClock.h"

namespace vst::test {

FakeClock::FakeClock(const QDateTime& start) : now_(start) {
    SetClockSource(this);
}

FakeClock::~FakeClock() {
    SetClockSource(nullptr);
}

QDateTime FakeClock::Now() const {
    QMutexLocker locker(&lock_);
    return now_;
}

std::uint32_t FakeClock::TickCount() const {
    QMutexLocker locker(&lock_);
    const std::uint32_t tick = tick_;
    // The caller gets the value from before the step: from 1000 with a step of 50, reads give
    // 1000, then 1050.
    tick_ += autoAdvanceMs_;
    return tick;
}

void FakeClock::set(const QDateTime& when) {
    QMutexLocker locker(&lock_);
    now_ = when;
}

void FakeClock::advanceMs(qint64 ms) {
    QMutexLocker locker(&lock_);
    now_ = now_.addMSecs(ms);
    // The cast wraps modulo 2^32, so a negative ms moves the tick back too.
    tick_ += static_cast<std::uint32_t>(ms);
}

void FakeClock::setTick(std::uint32_t tick) {
    QMutexLocker locker(&lock_);
    tick_ = tick;
}

void FakeClock::setAutoAdvanceMs(std::uint32_t ms) {
    QMutexLocker locker(&lock_);
    autoAdvanceMs_ = ms;
}

} // namespace vst::test
