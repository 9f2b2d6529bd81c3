#include "PasswordThrottle.h"

#include <gtest/gtest.h>

#include <vector>

namespace vst {
namespace {

using std::chrono::milliseconds;
using Clock = PasswordThrottle::Clock;

const PasswordThrottle::Limits limits{.FreeFailures = 3,
                                      .FirstDelay = milliseconds(250),
                                      .MaxDelay = milliseconds(4000),
                                      .Quiet = std::chrono::seconds(300)};

// Fails `count` times from the address and returns the delays.
std::vector<milliseconds> failures(PasswordThrottle& throttle, const std::string& address,
                                   int count, Clock::time_point at) {
    std::vector<milliseconds> delays;
    for (int i = 0; i < count; ++i)
        delays.push_back(throttle.Failed(address, at).Delay);
    return delays;
}

TEST(PasswordThrottle, DelaysGrowAfterTheFreeFailuresUpToTheCap) {
    PasswordThrottle throttle(limits);
    const Clock::time_point now = Clock::now();
    const std::vector<milliseconds> expected = {
        milliseconds(0),    milliseconds(0),    milliseconds(0),
        milliseconds(250),  milliseconds(500),  milliseconds(1000),
        milliseconds(2000), milliseconds(4000), milliseconds(4000)};
    EXPECT_EQ(failures(throttle, "10.0.0.1", 9, now), expected);
    // Far beyond the cap the delay stays the cap.
    EXPECT_EQ(failures(throttle, "10.0.0.1", 100, now).back(), milliseconds(4000));
    // Another address has its own count.
    EXPECT_EQ(throttle.Failed("10.0.0.2", now).Delay, milliseconds(0));
}

TEST(PasswordThrottle, OnlyTheFirstDelayedFailureBeginsABurst) {
    PasswordThrottle throttle(limits);
    const Clock::time_point now = Clock::now();
    std::vector<bool> begins;
    for (int i = 0; i < 7; ++i)
        begins.push_back(throttle.Failed("10.0.0.1", now).BurstBegins);
    EXPECT_EQ(begins, (std::vector<bool>{false, false, false, true, false, false, false}));
}

TEST(PasswordThrottle, ARightPasswordOrAQuietSpellEndsTheBurst) {
    const Clock::time_point now = Clock::now();
    for (const bool byPassword : {true, false}) {
        PasswordThrottle throttle(limits);
        failures(throttle, "10.0.0.1", 6, now);
        Clock::time_point later = now + std::chrono::seconds(1);
        if (byPassword)
            throttle.Succeeded("10.0.0.1");
        else
            later = now + limits.Quiet + std::chrono::seconds(1);
        const auto next = throttle.Failed("10.0.0.1", later);
        EXPECT_EQ(next.Delay, milliseconds(0)) << byPassword;
        EXPECT_EQ(failures(throttle, "10.0.0.1", 3, later).back(), milliseconds(250)) << byPassword;
    }
    // Short of the quiet spell the burst goes on.
    PasswordThrottle throttle(limits);
    failures(throttle, "10.0.0.1", 4, now);
    EXPECT_EQ(throttle.Failed("10.0.0.1", now + limits.Quiet).Delay, milliseconds(500));
}

} // namespace
} // namespace vst
