#include "CollectionTrim.h"

#include "ArchiveNaming.h"
#include "FileCountSize.h"
#include "FileMask.h"
#include "KeepRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
                     return MatchesSearchWildcard(entry.name.toStdString(), mask);
                 });
    return own;
}

// The task's own archives that no keep rule keeps; keepName stays whatever the rules say.
std::vector<FolderEntry> outsideTheRules(const std::vector<FolderEntry>& collection,
                                         const TrimRules& rules, const QString& keepName) {
    std::vector<FolderEntry> own = ownArchives(collection, rules.OwnMask);
    const QSet<QString> kept = KeptByRules(own, rules.Keep);
    std::erase_if(own, [&](const FolderEntry& entry) {
        return entry.name == keepName || kept.contains(entry.name);
    });
    return own;
}

} // namespace

std::vector<FolderEntry> EntriesOverTheLimit(std::vector<FolderEntry> collection,
                                             std::uint32_t maxSizeMb, const QString& keepName) {
    const std::uint64_t total = std::accumulate(
        collection.begin(), collection.end(), std::uint64_t{0},
        [](std::uint64_t sum, const FolderEntry& entry) { return sum + entry.size; });
    const std::uint64_t limit = std::uint64_t{maxSizeMb} * 1048576u;
    if (total < limit)
        return {};
    std::stable_sort(collection.begin(), collection.end(), CompareFileTime);
    // Strictly below the limit afterwards: the excess must go below zero.
    auto excess = static_cast<std::int64_t>(total - limit);
    std::vector<FolderEntry> chosen;
    for (const FolderEntry& entry : collection) {
        if (excess < 0)
            break;
        if (entry.name == keepName)
            continue;
        excess -= static_cast<std::int64_t>(entry.size);
        chosen.push_back(entry);
    }
    return chosen;
}

TrimRules TrimRulesOf(const TTask& task) {
    return {task.MaxSize, task.Keep, ArchiveMask(task.ArcName, task.DTFormat)};
}

std::vector<TrimChoice> ChooseForTrim(std::vector<FolderEntry> collection, const TrimRules& rules,
                                      const QString& keepName) {
    std::vector<TrimChoice> chosen;
    if (rules.Keep.Any()) {
        for (const FolderEntry& entry : outsideTheRules(collection, rules, keepName)) {
            chosen.push_back({entry, TrimReason::KeepRules});
            std::erase_if(collection,
                          [&entry](const FolderEntry& left) { return left.name == entry.name; });
        }
    }
    for (const FolderEntry& entry : EntriesOverTheLimit(collection, rules.MaxSizeMb, keepName))
        chosen.push_back({entry, TrimReason::SizeLimit});
    std::stable_sort(chosen.begin(), chosen.end(), [](const TrimChoice& a, const TrimChoice& b) {
        return CompareFileTime(a.Entry, b.Entry);
    });
    return chosen;
}

std::vector<TrimmedFile> TrimCollection(const QString& folder, const TrimRules& rules,
                                        const QString& keep) {
    const QFileInfo kept(keep);
    const QString keepName =
        QDir(folder).absoluteFilePath(kept.fileName()) == kept.absoluteFilePath() ? kept.fileName()
                                                                                  : QString();
    std::vector<TrimmedFile> deleted;
    for (const TrimChoice& choice :
         ChooseForTrim(ScanFolder(folder, QStringLiteral("*.zip"), false), rules, keepName)) {
        const QString path = QDir(folder).absoluteFilePath(choice.Entry.name);
        if (QFile::remove(path))
            deleted.push_back({path, choice.Reason});
    }
    return deleted;
}

QString NewestArchive(const std::vector<FolderEntry>& collection, const QString& ownMask) {
    const std::vector<FolderEntry> own = ownArchives(collection, ownMask);
    const std::vector<FolderEntry>& among = own.empty() ? collection : own;
    const auto newest = std::max_element(among.begin(), among.end(), CompareFileTime);
    return newest == among.end() ? QString() : newest->name;
}

} // namespace vst
