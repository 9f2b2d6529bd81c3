#pragma once

#include "FolderScan.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace vst {

// The result of a folder scan. Belongs to one caller at a time.
struct TFileCountSize {
    std::uint64_t Count = 0;
    std::uint64_t TotalSize = 0;
    QDateTime NewestDate;           // set by FindNewest
    QString Folder;                 // set by the caller
    std::vector<FolderEntry> Found; // every entry CountFiles found, across calls
};

// Sum of the sizes of the plain files of the folder (not its subfolders) that match the
// mask; 0 for a missing folder.
std::uint64_t FolderSize(const QString& folder, const QString& mask);

// Counts and sizes the entries of the folder that match the mask, appending each to
// counter.Found. Returns "Total <size> bytes in <count> files", or the folder when
// nothing matched.
QString CountFiles(const QString& folder, const QString& mask, TFileCountSize& counter);

// The matching entry with the latest modification time: sets Count 1, its size and
// date, and returns its full path. When nothing matches: Count and TotalSize 0,
// NewestDate today, and the folder is returned.
QString FindNewest(const QString& folder, const QString& mask, TFileCountSize& counter);

// Oldest first: true when a was modified before b.
bool CompareFileTime(const FolderEntry& a, const FolderEntry& b);

} // namespace vst
