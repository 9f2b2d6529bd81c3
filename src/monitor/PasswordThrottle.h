#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace vst {

// Slows down password guessing: after a few wrong passwords from one address, each
// further refusal to that address waits, twice as long each time up to a cap. A right
// password, or a quiet spell without failures, ends the burst. Safe from any thread.
class PasswordThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        int FreeFailures = 3; // refused at once
        std::chrono::milliseconds FirstDelay{250};
        std::chrono::milliseconds MaxDelay{4000};
        std::chrono::seconds Quiet{300}; // ends a burst
    };

    struct Verdict {
        std::chrono::milliseconds Delay{0}; // before the refusal goes out
        bool BurstBegins = false;           // the first delayed failure of a burst
    };

    explicit PasswordThrottle(const Limits& limits) : limits_(limits) {}

    Verdict Failed(const std::string& address, Clock::time_point now = Clock::now());
    void Succeeded(const std::string& address);

private:
    struct Burst {
        int failures = 0;
        Clock::time_point last;
    };

    const Limits limits_;
    std::mutex lock_;
    std::map<std::string, Burst> bursts_;
};

} // namespace vst
