#include "CollectionTrim.h"

#include "FileCountSize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vst {

QStringList TrimCollection(const QString& folder, std::uint32_t maxSizeMb, const QString& keep) {
    const std::uint64_t total = FolderSize(folder, QStringLiteral("*.zip"));
    const std::uint64_t limit = std::uint64_t{maxSizeMb} * 1048576u;
    if (total < limit) return {};

    std::vector<FolderEntry> entries = ScanFolder(folder, QStringLiteral("*.zip"), false);
    std::stable_sort(entries.begin(), entries.end(), CompareFileTime);
    const QString kept = QFileInfo(keep).absoluteFilePath();
    // Strictly below the limit afterwards: the excess must go below zero.
    auto excess = static_cast<std::int64_t>(total - limit);
    QStringList deleted;
    for (const FolderEntry& entry : entries) {
        if (excess < 0) break;
        const QString path = QDir(folder).absoluteFilePath(entry.name);
        if (path == kept) continue;
        excess -= static_cast<std::int64_t>(entry.size);
        if (QFile::remove(path)) deleted.append(path);
    }
    return deleted;
}

} // namespace vst
