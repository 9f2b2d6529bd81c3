#include "PasswordThrottle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vst {
namespace {

using std::chrono::milliseconds;
using Clock = PasswordThrottle::Clock;

// The limit across addresses out of the way: these cases are about one address.
const PasswordThrottle::Limits limits{.FreeFailures = 3,
                                      .FirstDelay = milliseconds(250),
                                      .MaxDelay = milliseconds(4000),
                                      .Quiet = std::chrono::seconds(300),
                                      .GlobalFreeFailures = 1000};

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

// Across addresses: 20 within 10 s refused at once, then one a second.
class GlobalThrottle : public ::testing::Test {
protected:
    static std::string Address(int i) {
        return "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    }

    // One failure from each of `count` new addresses; their delays.
    std::vector<milliseconds> FromNewAddresses(int count, Clock::time_point at) {
        std::vector<milliseconds> delays;
        for (int i = 0; i < count; ++i)
            delays.push_back(throttle.Failed(Address(next++), at).Delay);
        return delays;
    }

    const Clock::time_point start = Clock::now();
    PasswordThrottle throttle{PasswordThrottle::Limits{}};
    int next = 0;
};

TEST_F(GlobalThrottle, BeyondTheLimitRefusalsGoOutOneASecond) {
    std::vector<milliseconds> expected(20, milliseconds(0));
    expected.insert(expected.end(), {milliseconds(1000), milliseconds(2000), milliseconds(3000)});
    EXPECT_EQ(FromNewAddresses(23, start), expected);

    // Two seconds after the last one's turn, the next is due at once but the window is
    // still full: the one after waits a second again.
    EXPECT_EQ(FromNewAddresses(2, start + std::chrono::seconds(5)),
              (std::vector{milliseconds(0), milliseconds(1000)}));
    // Once the window holds fewer than 20, failures are refused at once again.
    EXPECT_EQ(FromNewAddresses(3, start + std::chrono::seconds(17)),
              std::vector(3, milliseconds(0)));
}

TEST_F(GlobalThrottle, AnAddressInABurstWaitsTheLongerOfBothDelays) {
    for (int i = 0; i < 6; ++i)
        throttle.Failed("10.9.9.9", start);
    FromNewAddresses(14, start); // 20 in the window
    // Its own delay is 2 s by now, the turn across addresses 1 s away.
    EXPECT_EQ(throttle.Failed("10.9.9.9", start).Delay, milliseconds(2000));
    // And the next address's turn comes a second after that one's.
    EXPECT_EQ(FromNewAddresses(1, start), std::vector{milliseconds(2000)});
}

TEST_F(GlobalThrottle, ReportsCountFailuresAndAddressesAtMostOnceAMinute) {
    using std::chrono::seconds;
    const auto reports = [&](const std::vector<std::string>& addresses, Clock::time_point at) {
        std::vector<PasswordThrottle::GlobalReport> due;
        for (const std::string& address : addresses)
            if (const auto report = throttle.Failed(address, at).Global)
                due.push_back(*report);
        return due;
    };
    const auto same = [](const std::vector<PasswordThrottle::GlobalReport>& got,
                         std::vector<std::tuple<int, int, long>> expected) {
        std::vector<std::tuple<int, int, long>> counts;
        for (const auto& report : got)
            counts.emplace_back(report.Failures, report.Addresses, report.Span.count());
        EXPECT_EQ(counts, expected);
    };
    // A few failures long ago, within the limit, are forgotten after a quiet spell.
    same(reports({"10.1.0.1", "10.1.0.2"}, start), {});
    const Clock::time_point t0 = start + std::chrono::hours(1);
    std::vector<std::string> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(Address(i));
    same(reports(twenty, t0), {});
    // The first refusal beyond the limit reports the count so far.
    same(reports({Address(0)}, t0), {{21, 20, 1}});
    // Further ones within the minute are counted for the next report only.
    std::vector<std::string> five;
    for (int i = 0; i < 25; ++i)
        five.push_back("10.2.0." + std::to_string(i % 5));
    same(reports(five, t0 + seconds(30)), {});
    // The first failure a minute after the report reports them, whether or not it is
    // beyond the limit itself.
    same(reports({"10.3.0.1", "10.3.0.1"}, t0 + seconds(61)), {{26, 6, 31}});
}

} // namespace
} // namespace vst
