#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vst {

// Slows down password guessing. Per address: after a few wrong passwords, each further
// refusal to that address waits, twice as long each time up to a cap; a right password, or
// a quiet spell without failures, ends the burst. Across all addresses: beyond a number of
// failures within a window, refusals go out one an interval, whichever address they are
// for, so a guesser gains nothing by changing addresses. Safe from any thread.
class PasswordThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        int FreeFailures = 3; // refused at once, per address
        std::chrono::milliseconds FirstDelay{250};
        std::chrono::milliseconds MaxDelay{4000};
        std::chrono::seconds Quiet{300}; // ends a burst
        // Across all addresses.
        int GlobalFreeFailures = 20; // within GlobalWindow, refused at once
        std::chrono::milliseconds GlobalWindow{10000};
        std::chrono::milliseconds GlobalInterval{1000}; // between refusals beyond them
        std::chrono::seconds GlobalReportEvery{60};
    };

    // Wrong passwords from all addresses since the previous report.
    struct GlobalReport {
        int Failures = 0;
        int Addresses = 0;
        std::chrono::seconds Span{0};
    };

    struct Verdict {
        std::chrono::milliseconds Delay{0}; // before the refusal goes out
        bool BurstBegins = false;           // the first delayed failure of an address's burst
        // Due at most once a GlobalReportEvery while the limit across addresses holds.
        std::optional<GlobalReport> Global;
    };

    explicit PasswordThrottle(const Limits& limits) : limits_(limits) {}

    Verdict Failed(const std::string& address, Clock::time_point now = Clock::now());
    void Succeeded(const std::string& address);

private:
    struct Burst {
        int Failures = 0;
        Clock::time_point Last;
    };

    // Failures counted for the next global report.
    struct Tally {
        int Failures = 0;
        int Limited = 0; // of them beyond the limit across addresses
        std::set<std::string> Addresses;
        Clock::time_point Since;
        Clock::time_point Last;
    };

    std::chrono::milliseconds AddressDelay(const std::string& address, Clock::time_point now,
                                           bool& burstBegins);
    // When this failure's refusal may go out as far as all addresses are concerned.
    Clock::time_point GlobalSlot(Clock::time_point now);
    std::optional<GlobalReport> Count(const std::string& address, Clock::time_point now,
                                      bool limited);
    void StartTally(Clock::time_point now);

    const Limits limits_;
    std::mutex lock_;
    std::map<std::string, Burst> bursts_;
    // Refusal times within the window, oldest first; some may lie ahead.
    std::deque<Clock::time_point> refusals_;
    Clock::time_point lastLimitedSlot_{};
    Tally tally_;
    std::optional<Clock::time_point> lastReport_;
};

} // namespace vst
