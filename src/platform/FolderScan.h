#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace vst {

struct FolderEntry {
    QString Name;
    std::uint64_t Size = 0; // full 64-bit size
    QDateTime Modified;     // local time
    bool IsFolder = false;
};

// The entries of one folder (not its subfolders) whose names match the mask with the
// directory search's wildcards, in the order the file system lists them; "." and ".."
// are left out. A missing folder gives an empty list.
std::vector<FolderEntry> ScanFolder(const QString& folder, const QString& mask,
                                    bool includeFolders);

} // namespace vst
