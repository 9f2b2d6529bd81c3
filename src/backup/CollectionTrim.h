#pragma once

#include "ChainLinks.h"
#include "FolderScan.h"
#include "Task.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vst {

// The rule of the size limit (megabytes of 1048576 bytes) on a collection of archives:
// the oldest go first until the collection is strictly below the limit. A chain (see
// ChainUnits) goes whole or not at all, and the unit of the archive just written
// (keepName) is never chosen, even when it alone is above the limit. Returns the entries
// to delete, oldest first.
std::vector<FolderEntry> EntriesOverTheLimit(const std::vector<FolderEntry>& collection,
                                             std::uint32_t maxSizeMb, const QString& keepName,
                                             const ChainLinks& links = {});

// Whether the collection is still at or above the limit while keepName belongs to a chain
// of more than one archive: the chain stays whole, and the run says so.
bool NewestChainOverLimit(const std::vector<FolderEntry>& collection, std::uint32_t maxSizeMb,
                          const QString& keepName, const ChainLinks& links);

// What a trim goes by: the size limit counts every *.zip of the folder, the keep rules
// judge only the task's own archives, those its archive mask finds.
struct TrimRules {
    std::uint32_t MaxSizeMb = 0;
    KeepRules Keep;
    QString OwnMask;
};
TrimRules TrimRulesOf(const TTask& task);

enum class TrimReason { SizeLimit, KeepRules };
struct TrimChoice {
    FolderEntry Entry;
    TrimReason Reason;
};

// The archives of the collection that go, oldest first: those outside every keep rule,
// then, of the rest, those over the size limit. keepName is never chosen, nor an archive
// that a kept one builds on. With no keep rule set this is the size limit alone.
std::vector<TrimChoice> ChooseForTrim(std::vector<FolderEntry> collection, const TrimRules& rules,
                                      const QString& keepName, const ChainLinks& links = {});

struct TrimmedFile {
    QString Path;
    TrimReason Reason;
};

// Deletes the folder's *.zip files that the rules choose; keep is the full path of the
// archive just written. Returns the deleted files, oldest first; a file that cannot be
// deleted is left.
std::vector<TrimmedFile> TrimCollection(const QString& folder, const TrimRules& rules,
                                        const QString& keep);

// The archive a trim that follows no run spares: the newest of the task's own archives,
// else the newest of the collection; empty for an empty collection.
QString NewestArchive(const std::vector<FolderEntry>& collection, const QString& ownMask);

} // namespace vst
