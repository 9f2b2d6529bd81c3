#pragma once

#include "ZipDiskFile.h"
#include "ZipTypes.h"

#include <string>
#include <vector>

namespace vst {

class ZipContext;

// The walk of AddMatching: resolves each of FileMasks, lists folders, leaves out what
// ExclusionMasks (and the archive itself) exclude, and makes an entry per file and
// folder taken. Entry order is walk order: a folder's own files, then its subfolders.
class ZipSelection {
public:
    explicit ZipSelection(ZipContext& context);
    void Run();

private:
    void Walk(const std::string& folder, const std::string& mask, bool recurse);
    // The entries of a folder; a folder that cannot be listed is reported and gives none.
    std::vector<DiskEntry> List(const std::string& folder);
    void Report(ZipSelectionProblem problem, const std::string& path, int error);
    void TakeMatchingFiles(const std::string& folder, const std::string& pattern,
                           const std::vector<DiskEntry>& entries);
    void Take(const std::string& fullPath, const DiskEntry& disk);
    bool IsExcluded(const std::string& fullPath, bool isFolder) const;
    bool ExcludedBy(std::string x, bool isFolder, std::string e) const;

    ZipContext& context_;
    std::string base_;
    std::string archivePath_;
    // Per mask: paths it selected (before exclusions) and problems reported.
    std::size_t matched_ = 0;
    std::size_t problems_ = 0;
};

} // namespace vst
