/*
 * Totals, lists or picks the newest of the entries that ScanFolder finds for a folder and mask.
 * Results go into the caller's counter, whose Count and TotalSize restart with each call while
 * Found keeps growing across CountFiles calls. After scans of two folders, Found therefore holds
 * the entries of both, but Count covers only the second.
 */
#include "FileCountSize.h"

#include "Clock.h"
#include "PathNames.h"

#include <algorithm>

namespace vst {

std::uint64_t FolderSize(const QString& folder, const QString& mask) {
    std::uint64_t total = 0;
    for (const FolderEntry& entry : ScanFolder(folder, mask, false))
        total += entry.Size;
    return total;
}

QString CountFiles(const QString& folder, const QString& mask, TFileCountSize& counter) {
    counter.Count = 0;
    counter.TotalSize = 0;
    const std::vector<FolderEntry> entries = ScanFolder(folder, mask, true);
    if (entries.empty())
        return folder;
    for (const FolderEntry& entry : entries) {
        ++counter.Count;
        counter.TotalSize += entry.Size;
        counter.Found.push_back(entry);
    }
    return QStringLiteral("Total %1 bytes in %2 files").arg(counter.TotalSize).arg(counter.Count);
}

QString FindNewest(const QString& folder, const QString& mask, TFileCountSize& counter) {
    const std::vector<FolderEntry> entries = ScanFolder(folder, mask, true);
    // Of several entries with the same latest time the first one scanned wins; an empty scan gives
    // end(), which must be tested before the result is read.
    const auto newest = std::max_element(entries.begin(), entries.end(), CompareFileTime);
    if (newest == entries.end()) {
        counter.Count = 0;
        counter.TotalSize = 0;
        counter.NewestDate = QDateTime(CurrentDateTime().date(), QTime(0, 0));
        return folder;
    }
    counter.Count = 1;
    counter.TotalSize = newest->Size;
    counter.NewestDate = newest->Modified;
    return JoinPath(folder, newest->Name);
}

bool CompareFileTime(const FolderEntry& a, const FolderEntry& b) {
    return a.Modified < b.Modified;
}

} // namespace vst
