/*
 * Lists one folder with QDirIterator and turns each entry whose name matches the mask into a plain
 * record.
 */
#include "FolderScan.h"

#include "FileMask.h"

#include <QDirIterator>
#include <QFileInfo>

namespace vst {

std::vector<FolderEntry> ScanFolder(const QString& folder, const QString& mask,
                                    bool includeFolders) {
    std::vector<FolderEntry> entries;
    const std::string pattern = mask.toStdString();
    QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot;
    // Without this flag the iterator itself passes folders over.
    if (includeFolders)
        filter |= QDir::Dirs;
    // QDirIterator keeps the order in which the file system lists the folder.
    QDirIterator it(folder, filter);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!MatchesSearchWildcard(info.fileName().toStdString(), pattern))
            continue;
        const bool isFolder = info.isDir();
        // A folder gets size 0, since the size a file system reports for a directory is not that
        // of its contents.
        entries.push_back({info.fileName(), isFolder ? 0 : static_cast<std::uint64_t>(info.size()),
                           info.lastModified(), isFolder});
    }
    return entries;
}

} // namespace vst
