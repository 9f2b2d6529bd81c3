#pragma once

#include "Clock.h"

#include <QMutex>

namespace vst::test {

// A clock that tests move by hand; installed for its lifetime. When autoAdvanceMs is
// set, every tick read moves it on by that much, so waits that poll the tick counter
// end without real time passing. Safe to read from worker threads.
class FakeClock : public ClockSource {
public:
    explicit FakeClock(const QDateTime& start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    ~FakeClock() override;

    QDateTime Now() const override;
    std::uint32_t TickCount() const override;

    void set(const QDateTime& when);
    void advanceMs(qint64 ms);
    void advanceSeconds(qint64 seconds) { advanceMs(seconds * 1000); }
    void setTick(std::uint32_t tick);
    void setAutoAdvanceMs(std::uint32_t ms);

private:
    mutable QMutex lock_;
    QDateTime now_;
    mutable std::uint32_t tick_ = 1000;
    std::uint32_t autoAdvanceMs_ = 0;
};

} // namespace vst::test
