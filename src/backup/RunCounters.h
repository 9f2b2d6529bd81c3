#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vst {

// The steps of a backup run that its progress display names.
enum class RunPhase { Starting, Scanning, Packing, Verifying, Sending };

// What a run has done so far in its phase. Scanning counts what it found (the totals);
// packing counts files and bytes packed of those; verifying and sending count the bytes
// of the new archive.
struct RunCounters {
    RunPhase Phase = RunPhase::Starting;
    // The "Send to" entry while sending.
    QString Target;
    std::uint64_t BytesDone = 0;
    std::uint64_t BytesTotal = 0;
    std::uint64_t FilesDone = 0;
    std::uint64_t FilesTotal = 0;
    // How long the phase has gone on.
    std::int64_t PhaseMs = 0;
};

// "Starting", "Scanning", "Packing", "Verifying" or "Sending to <target>".
QString PhaseText(RunPhase phase, const QString& target);

// The seconds left at the rate so far; nothing while the rate means little yet (the first
// seconds of a phase, nothing done, or no total known).
std::optional<std::int64_t> SecondsLeft(std::uint64_t done, std::uint64_t total,
                                        std::int64_t elapsedMs);

} // namespace vst
