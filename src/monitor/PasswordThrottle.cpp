#include "PasswordThrottle.h"

#include <algorithm>

namespace vst {
namespace {

// Beyond this many doublings every delay is the cap anyway.
constexpr int maxDoublings = 20;

} // namespace

PasswordThrottle::Verdict PasswordThrottle::Failed(const std::string& address,
                                                   Clock::time_point now) {
    const std::lock_guard guard(lock_);
    // Forgotten addresses keep the table small however many a guesser uses.
    std::erase_if(bursts_,
                  [&](const auto& entry) { return now - entry.second.last > limits_.Quiet; });
    Burst& burst = bursts_[address];
    burst.last = now;
    const int beyondFree = ++burst.failures - limits_.FreeFailures;
    if (beyondFree <= 0)
        return {};
    const auto grown =
        limits_.FirstDelay * (std::int64_t{1} << std::min(beyondFree - 1, maxDoublings));
    return {std::min<std::chrono::milliseconds>(grown, limits_.MaxDelay), beyondFree == 1};
}

void PasswordThrottle::Succeeded(const std::string& address) {
    const std::lock_guard guard(lock_);
    bursts_.erase(address);
}

} // namespace vst
