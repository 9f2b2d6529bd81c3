/*
 * Decides how long the refusal of a wrong password is held back and when a summary of failures is
 * due. Failed takes the lock, then asks for a delay by address and a slot shared by all addresses,
 * and the longer wait wins. The slot also tells the tally whether this failure was over the shared
 * limit. The private methods take no lock themselves and rely on the caller holding it.
 */
#include "PasswordThrottle.h"

#include <algorithm>

namespace vst {
namespace {

// Beyond this many doublings every delay is the cap anyway.
constexpr int kMaxDoublings = 20;

} // namespace

PasswordThrottle::Verdict PasswordThrottle::Failed(const std::string& address,
                                                   Clock::time_point now) {
    const std::lock_guard guard(lock_);
    Verdict verdict;
    const auto addressDelay = AddressDelay(address, now, verdict.BurstBegins);
    const Clock::time_point slot = GlobalSlot(now);
    // Rounded up so that a refusal never goes out before its slot.
    const auto globalDelay = std::chrono::ceil<std::chrono::milliseconds>(slot - now);
    verdict.Delay = std::max(addressDelay, globalDelay);
    verdict.Global = Count(address, now, slot > now);
    return verdict;
}

void PasswordThrottle::Succeeded(const std::string& address) {
    const std::lock_guard guard(lock_);
    // Only this address's burst ends; the shared queue and the tally keep its earlier failures.
    bursts_.erase(address);
}

std::chrono::milliseconds PasswordThrottle::AddressDelay(const std::string& address,
                                                         Clock::time_point now, bool& burstBegins) {
    // Forgotten addresses keep the table small however many a guesser uses.
    std::erase_if(bursts_,
                  [&](const auto& entry) { return now - entry.second.Last > limits_.Quiet; });
    // A new or forgotten address starts here with zero failures.
    Burst& burst = bursts_[address];
    burst.Last = now;
    const int beyondFree = ++burst.Failures - limits_.FreeFailures;
    if (beyondFree <= 0)
        return {};
    burstBegins = beyondFree == 1;
    // With the default limits, failures 4 to 8 wait 250, 500, 1000, 2000 and 4000 ms, and later
    // ones stay at 4000. The 64-bit shift keeps the product from overflowing before the cap
    // applies.
    const auto grown =
        limits_.FirstDelay * (std::int64_t{1} << std::min(beyondFree - 1, kMaxDoublings));
    return std::min<std::chrono::milliseconds>(grown, limits_.MaxDelay);
}

PasswordThrottle::Clock::time_point PasswordThrottle::GlobalSlot(Clock::time_point now) {
    while (!refusals_.empty() && refusals_.front() <= now - limits_.GlobalWindow)
        refusals_.pop_front();
    // While refusals wait for their turn, a new one queues behind them.
    const bool queued = lastLimitedSlot_ > now;
    if (!queued && std::ssize(refusals_) < limits_.GlobalFreeFailures) {
        refusals_.push_back(now);
        return now;
    }
    // With the defaults, 20 failures at second 0 go out at once, the 21st gets second 1 and the
    // 22nd second 2.
    const Clock::time_point slot =
        refusals_.empty() ? now : std::max(now, refusals_.back() + limits_.GlobalInterval);
    refusals_.push_back(slot);
    lastLimitedSlot_ = slot;
    return slot;
}

std::optional<PasswordThrottle::GlobalReport>
PasswordThrottle::Count(const std::string& address, Clock::time_point now, bool limited) {
    // A quiet spell with nothing worth reporting starts the count afresh.
    if (tally_.Failures == 0 || (tally_.Limited == 0 && now - tally_.Last > limits_.GlobalWindow))
        StartTally(now);
    ++tally_.Failures;
    tally_.Limited += limited;
    tally_.Addresses.insert(address);
    tally_.Last = now;
    // A report held back here loses nothing, since the tally keeps growing until the next one.
    if (tally_.Limited == 0 || (lastReport_ && now - *lastReport_ < limits_.GlobalReportEvery))
        return std::nullopt;
    const GlobalReport report{
        tally_.Failures, static_cast<int>(tally_.Addresses.size()),
        std::max(std::chrono::seconds(1),
                 std::chrono::ceil<std::chrono::seconds>(now - tally_.Since))};
    lastReport_ = now;
    // Zero failures make the next call start a new span.
    tally_ = {};
    return report;
}

void PasswordThrottle::StartTally(Clock::time_point now) {
    tally_ = {};
    tally_.Since = now;
}

} // namespace vst
