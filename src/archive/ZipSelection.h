#pragma once

#include "ZipDiskFile.h"
#include "ZipTypes.h"

#include <string>
#include <vector>

namespace vst {

class TZipContext;

// The walk of AddMatching: resolves each of FileMasks, lists folders, leaves out what
// ExclusionMasks (and the archive itself) exclude, and makes an entry per file and
// folder taken. Entry order is walk order: a folder's own files, then its subfolders.
class TZipSelection {
public:
    explicit TZipSelection(TZipContext& context);
    void Run();

private:
    void walk(const std::string& folder, const std::string& mask, bool recurse);
    // The entries of a folder; a folder that cannot be listed is reported and gives none.
    std::vector<TDiskEntry> list(const std::string& folder);
    void report(TZipSelectionProblem problem, const std::string& path, int error);
    void takeMatchingFiles(const std::string& folder, const std::string& pattern,
                           const std::vector<TDiskEntry>& entries);
    void take(const std::string& fullPath, const TDiskEntry& disk);
    bool isExcluded(const std::string& fullPath, bool isFolder) const;
    bool excludedBy(std::string x, bool isFolder, std::string e) const;

    TZipContext& context_;
    std::string base_;
    std::string archivePath_;
    // Per mask: paths it selected (before exclusions) and problems reported.
    std::size_t matched_ = 0;
    std::size_t problems_ = 0;
};

} // namespace vst
