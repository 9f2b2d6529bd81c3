#pragma once

#include "Catalog.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace vst {

// How an incremental or differential task's run goes: what it builds on, or why it is a
// full backup after all.
struct ChainPlan {
    // The kind of the new archive.
    BackupKind Kind = BackupKind::Full;
    // The catalog the run compares the disk with and its archive's file name; none for a
    // full backup.
    std::optional<Catalog> Base;
    std::string BaseName;
    // Why the run is a full backup although its task asks for another kind.
    enum class Cause { None, MemberMissing, MemberDamaged, FullTooOld, ChainFull };
    Cause FullCause = Cause::None;
    // The archive the cause names (missing, damaged, too old) and the damage.
    QString Archive;
    QString Problem;
};

struct ChainSettings {
    BackupKind Mode = BackupKind::Full;
    // Days after which a chain's full backup is made anew; 0: never by age.
    int FullEvery = 7;
    // The most archives a chain holds, its full backup counted.
    int ChainMax = 30;
    // The task's Verify: every member the new archive needs is tested whole first.
    bool TestMembers = false;
};

// Finds the base of a run among the task's archives in folder (those ownMask finds): the
// newest one, when it carries a catalog. Every member its chain needs must be there and
// read, the chain's full backup must be younger than FullEvery days and the chain shorter
// than ChainMax (and, with TestMembers, test clean); otherwise the run is a full backup and
// FullCause says why. now: the run's start, seconds since the epoch.
ChainPlan PlanChain(const QString& folder, const QString& ownMask, const std::string& password,
                    const ChainSettings& settings, std::int64_t now);

} // namespace vst
