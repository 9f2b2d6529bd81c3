/*
 * Decides which archives of a folder to delete and deletes them. TrimCollection scans the folder,
 * reads the chain links and passes both to ChooseForTrim, which applies the keep rules first and
 * the size limit to what is left. Both passes work on whole chain units, so no archive loses one
 * it builds on, and both spare the unit that holds keepName. The other functions answer questions
 * about a collection without touching the disk.
 */
#include "CollectionTrim.h"

#include "ChainLinks.h"

#include "ArchiveNaming.h"
#include "FileCountSize.h"
#include "FileMask.h"
#include "KeepRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace vst {
namespace {

std::vector<FolderEntry> ownArchives(const std::vector<FolderEntry>& collection,
                                     const QString& ownMask) {
    const std::string mask = ownMask.toStdString();
    std::vector<FolderEntry> own;
    std::copy_if(collection.begin(), collection.end(), std::back_inserter(own),
                 [&mask](const FolderEntry& entry) {
                     return MatchesSearchWildcard(entry.Name.toStdString(), mask);
                 });
    return own;
}

// The task's own archives that no keep rule keeps; keepName stays whatever the rules say.
// A chain goes only whole: one kept member keeps every archive of its unit.
std::vector<FolderEntry> outsideTheRules(const std::vector<FolderEntry>& collection,
                                         const TrimRules& rules, const QString& keepName,
                                         const ChainLinks& links) {
    const std::vector<FolderEntry> own = ownArchives(collection, rules.OwnMask);
    // An empty keepName, as TrimCollection passes for an archive outside the folder, matches no
    // entry and protects nothing.
    QSet<QString> kept = KeptByRules(own, rules.Keep);
    kept.insert(keepName);
    QSet<QString> ownNames;
    for (const FolderEntry& entry : own)
        ownNames.insert(entry.Name);
    std::vector<FolderEntry> outside;
    // Units come from the whole collection, not just the task's own archives, so a chain with one
    // member outside OwnMask stays. If the rules keep only the last of full, inc1 and inc2, all
    // three stay.
    for (const auto& unit : ChainUnits(collection, links)) {
        const bool goes = std::all_of(unit.begin(), unit.end(), [&](const FolderEntry& entry) {
            return ownNames.contains(entry.Name) && !kept.contains(entry.Name);
        });
        if (goes)
            outside.insert(outside.end(), unit.begin(), unit.end());
    }
    return outside;
}

// The unit must not be empty; ChainUnits makes a unit only when it has an entry to put in it.
const FolderEntry& newestOf(const std::vector<FolderEntry>& unit) {
    return *std::max_element(unit.begin(), unit.end(), CompareFileTime);
}

std::uint64_t sizeOf(const std::vector<FolderEntry>& entries) {
    // The type of the start value is the type of the running sum; a plain 0 would add up in int
    // and overflow on large archives.
    return std::accumulate(
        entries.begin(), entries.end(), std::uint64_t{0},
        [](std::uint64_t sum, const FolderEntry& entry) { return sum + entry.Size; });
}

bool holds(const std::vector<FolderEntry>& unit, const QString& name) {
    return std::any_of(unit.begin(), unit.end(),
                       [&name](const FolderEntry& entry) { return entry.Name == name; });
}

} // namespace

std::vector<FolderEntry> EntriesOverTheLimit(const std::vector<FolderEntry>& collection,
                                             std::uint32_t maxSizeMb, const QString& keepName,
                                             const ChainLinks& links) {
    const std::uint64_t total = sizeOf(collection);
    // Widened before multiplying: 4096 MB is 2^32 bytes, which would wrap to 0 in 32 bits. A limit
    // of 0 selects every unit except the one with keepName.
    const std::uint64_t limit = std::uint64_t{maxSizeMb} * 1048576u;
    if (total < limit)
        return {};
    // Units go by their newest member: a chain still growing is the newest.
    std::vector<std::vector<FolderEntry>> units = ChainUnits(collection, links);
    std::stable_sort(units.begin(), units.end(), [](const auto& a, const auto& b) {
        return CompareFileTime(newestOf(a), newestOf(b));
    });
    // Strictly below the limit afterwards: the excess must go below zero.
    auto excess = static_cast<std::int64_t>(total - limit);
    // With a limit of 100, a total of 130 and units of 20, 10 and 25, the excess goes 30, 10, 0,
    // -15: the third unit goes too, because a total equal to the limit is still too much.
    std::vector<FolderEntry> chosen;
    for (const auto& unit : units) {
        if (excess < 0)
            break;
        // The skipped unit still counts in the total, so the loop can run out of units with the
        // collection still at or over the limit.
        if (holds(unit, keepName))
            continue;
        excess -= static_cast<std::int64_t>(sizeOf(unit));
        chosen.insert(chosen.end(), unit.begin(), unit.end());
    }
    // Members of different chains may interleave in time, so unit order is not yet file order.
    std::stable_sort(chosen.begin(), chosen.end(), CompareFileTime);
    return chosen;
}

// True when the collection has reached the limit and keepName belongs to a chain of at least two
// archives, whose older members cannot go while keepName stays. Other units still in the
// collection count towards the size as well.
bool NewestChainOverLimit(const std::vector<FolderEntry>& collection, std::uint32_t maxSizeMb,
                          const QString& keepName, const ChainLinks& links) {
    if (sizeOf(collection) < std::uint64_t{maxSizeMb} * 1048576u)
        return false;
    for (const auto& unit : ChainUnits(collection, links))
        if (holds(unit, keepName))
            return unit.size() > 1;
    return false;
}

TrimRules TrimRulesOf(const TTask& task) {
    // The values are matched by position, so their order must follow that of TrimRules.
    return {task.MaxSize, task.Keep, ArchiveMask(task.ArcName, task.DTFormat)};
}

std::vector<TrimChoice> ChooseForTrim(std::vector<FolderEntry> collection, const TrimRules& rules,
                                      const QString& keepName, const ChainLinks& links) {
    // The collection is taken by value because the first pass shrinks it: what the rules remove is
    // neither counted nor chosen again by the size pass. With a total of 130, a limit of 100 and
    // 40 removed by the rules, 90 is left and the size limit selects nothing.
    std::vector<TrimChoice> chosen;
    if (rules.Keep.Any()) {
        for (const FolderEntry& entry : outsideTheRules(collection, rules, keepName, links)) {
            chosen.push_back({entry, TrimReason::KeepRules});
            std::erase_if(collection,
                          [&entry](const FolderEntry& left) { return left.Name == entry.Name; });
        }
    }
    for (const FolderEntry& entry :
         EntriesOverTheLimit(collection, rules.MaxSizeMb, keepName, links))
        chosen.push_back({entry, TrimReason::SizeLimit});
    std::stable_sort(chosen.begin(), chosen.end(), [](const TrimChoice& a, const TrimChoice& b) {
        return CompareFileTime(a.Entry, b.Entry);
    });
    return chosen;
}

std::vector<TrimmedFile> TrimCollection(const QString& folder, const TrimRules& rules,
                                        const QString& keep) {
    const QFileInfo kept(keep);
    // The name counts only if the archive lies directly in this folder; otherwise a file here that
    // merely shares its name would be spared.
    const QString keepName =
        QDir(folder).absoluteFilePath(kept.fileName()) == kept.absoluteFilePath() ? kept.fileName()
                                                                                  : QString();
    std::vector<TrimmedFile> deleted;
    // The scan takes in the ZIP files of other tasks too: they count towards the size limit and
    // may be deleted for it, while the keep rules only remove archives matching OwnMask.
    const std::vector<FolderEntry> collection = ScanFolder(folder, QStringLiteral("*.zip"), false);
    for (const TrimChoice& choice :
         ChooseForTrim(collection, rules, keepName, ReadChainLinks(folder, collection))) {
        const QString path = QDir(folder).absoluteFilePath(choice.Entry.Name);
        // A file that cannot be removed is left out of the result, and the loop goes on with the
        // rest.
        if (QFile::remove(path))
            deleted.push_back({path, choice.Reason});
    }
    return deleted;
}

QString NewestArchive(const std::vector<FolderEntry>& collection, const QString& ownMask) {
    const std::vector<FolderEntry> own = ownArchives(collection, ownMask);
    // When the mask matches nothing, the newest of the whole collection is returned; an empty
    // collection gives an empty name.
    const std::vector<FolderEntry>& among = own.empty() ? collection : own;
    const auto newest = std::max_element(among.begin(), among.end(), CompareFileTime);
    return newest == among.end() ? QString() : newest->Name;
}

} // namespace vst
