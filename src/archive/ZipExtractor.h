#pragma once

#include "ZipEntryReader.h"
#include "ZipTargetFolder.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vst {

class ZipContext;

// Extracts entries to disk for one run. Every target lies below the base folder or in
// the folder OnExtractFile chose: names with ".." components fail, a leading "/" of a
// stored name is dropped, and nothing is written through a link this run has made. A file
// that is there is replaced only by a whole successor, written under a temporary name
// beside it and renamed into place; a failed entry leaves what was there, or nothing.
class ZipExtractor {
public:
    // Decodes the entry into a stream, as ZipEntryReader::Read does with the prompt on.
    using Decode = std::function<ZipEntryReader::Result(const TDirItem& item, Stream& out,
                                                        const ZipEntryReader::Progress& progress)>;

    ZipExtractor(ZipContext& context, Decode decode)
        : context_(context), decode_(std::move(decode)) {}
    // False when the run was cancelled. Raises EZipException when the entry fails.
    bool Extract(const TDirItem& item, const ZipEntryReader::Progress& progress);
    // Gives the folders extracted so far the exact times their entries carry; last, as
    // writing their files changes them.
    void SetFolderTimes();

private:
    // The base folder as an absolute path with a trailing slash ("/" when none is set).
    const std::string& Base() const;
    std::string TargetOf(const std::string& name) const;
    // Raises CannotCreateFile when the path would pass through a link made by this run.
    void CheckPath(const std::string& path) const;
    // Whether the existing target (st) is left alone (read-only, OverwriteMode).
    bool PassOver(const TDirItem& item, const std::string& name, const struct ::stat& st,
                  std::string& target);
    std::uint32_t ModeOf(const TDirItem& item, std::uint32_t attributes) const;
    // Opens the folder shown goes into, made when the options say so.
    void OpenFolder(const std::string& shown);
    ZipEntryReader::Result WriteFile(const TDirItem& item, FileStream& out,
                                     const ZipEntryReader::Progress& progress);
    // Puts the link in the place of the file temp (a name in the open folder).
    ZipEntryReader::Result WriteLink(const TDirItem& item, const std::string& temp);

    ZipContext& context_;
    Decode decode_;
    std::set<std::string> links_;
    std::vector<std::pair<std::string, timespec>> folderTimes_; // path without the "/"

    ZipTargetFolder folder_;
    mutable std::string baseDir_;
    mutable std::string base_;
};

} // namespace vst
