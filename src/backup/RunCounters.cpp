/*
 * Turns a run's phase and counts into the label and the remaining time for a progress display.
 */
#include "RunCounters.h"

namespace vst {

namespace {

// Before this the rate swings with caches and small files.
constexpr std::int64_t firstEstimateMs = 3000;

} // namespace

QString PhaseText(RunPhase phase, const QString& target) {
    switch (phase) {
    case RunPhase::Starting:
        break;
    case RunPhase::Scanning:
        return QStringLiteral("Scanning");
    case RunPhase::Packing:
        return QStringLiteral("Packing");
    case RunPhase::Verifying:
        return QStringLiteral("Verifying");
    case RunPhase::Sending:
        return QStringLiteral("Sending to %1").arg(target);
    }
    return QStringLiteral("Starting");
}

std::optional<std::int64_t> SecondsLeft(std::uint64_t done, std::uint64_t total,
                                        std::int64_t elapsedMs) {
    // Zero done would give a zero rate to divide by, and done above total would wrap the unsigned
    // difference.
    if (elapsedMs < firstEstimateMs || done == 0 || total == 0 || done > total)
        return std::nullopt;
    // 25 of 100 bytes in 5000 ms is 0.005 per ms; the other 75 need 15000 ms, so 15. Adding 0.5
    // rounds to the nearest second.
    const double rate = double(done) / double(elapsedMs);
    return std::int64_t(double(total - done) / rate / 1000.0 + 0.5);
}

} // namespace vst
