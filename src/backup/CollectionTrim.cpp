#include "CollectionTrim.h"

#include "FileCountSize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace vst {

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

QStringList TrimCollection(const QString& folder, std::uint32_t maxSizeMb, const QString& keep) {
    const QFileInfo kept(keep);
    const QString keepName =
        QDir(folder).absoluteFilePath(kept.fileName()) == kept.absoluteFilePath() ? kept.fileName()
                                                                                  : QString();
    QStringList deleted;
    for (const FolderEntry& entry : EntriesOverTheLimit(
             ScanFolder(folder, QStringLiteral("*.zip"), false), maxSizeMb, keepName)) {
        const QString path = QDir(folder).absoluteFilePath(entry.name);
        if (QFile::remove(path))
            deleted.append(path);
    }
    return deleted;
}

} // namespace vst
