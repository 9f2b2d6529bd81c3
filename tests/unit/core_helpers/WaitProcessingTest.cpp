#include "WaitProcessing.h"

#include "Clock.h"
#include "FakeClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace vst {
namespace {

// Every read of the fake tick counter moves it on, so no wait lasts in real time.
class WaitProcessingTest : public ::testing::Test {
protected:
    WaitProcessingTest() { clock.setAutoAdvanceMs(250); }
    test::FakeClock clock;
};

TEST_F(WaitProcessingTest, MainThreadKeepsServingEventsUntilTheTimeHasPassed) {
    const std::uint32_t start = TickCount();
    int served = 0;
    QTimer::singleShot(0, [&] { ++served; });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ++served; }, Qt::QueuedConnection);

    WaitProcessing(3500);

    EXPECT_EQ(served, 2);
    EXPECT_GE(TickCount() - start, 3500u);
}

TEST_F(WaitProcessingTest, WaitsAcrossTheWrapOfTheCounter) {
    clock.setTick(0xFFFFFF00u);
    WaitProcessing(1000);
    const std::uint32_t now = TickCount();
    EXPECT_GE(now, 1000u - 0x100u); // wrapped and went on, did not stop at the wrap
    EXPECT_LT(now, 0x80000000u);
}

TEST_F(WaitProcessingTest, WorkerThreadOnlyWaits) {
    int served = 0;
    QTimer::singleShot(0, [&] { ++served; });
    std::uint32_t elapsed = 0;
    std::thread worker([&] {
        const std::uint32_t start = TickCount();
        WaitProcessing(2000);
        elapsed = TickCount() - start;
    });
    worker.join();
    EXPECT_GE(elapsed, 2000u);
    EXPECT_EQ(served, 0); // the main thread's events wait for the main thread
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 1);
}

} // namespace
} // namespace vst
