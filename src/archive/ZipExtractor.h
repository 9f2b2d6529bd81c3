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

class TZipContext;

// Extracts entries to disk for one run. Every target lies below the base folder or in
// the folder OnExtractFile chose: names with ".." components fail, a leading "/" of a
// stored name is dropped, and nothing is written through a link this run has made. A file
// that is there is replaced only by a whole successor, written under a temporary name
// beside it and renamed into place; a failed entry leaves what was there, or nothing.
class TZipExtractor {
public:
    // Decodes the entry into a stream, as TZipEntryReader::Read does with the prompt on.
    using Decode = std::function<TZipEntryReader::Result(
        const TDirItem& item, TStream& out, const TZipEntryReader::Progress& progress)>;

    TZipExtractor(TZipContext& context, Decode decode)
        : context_(context), decode_(std::move(decode)) {}
    // False when the run was cancelled. Raises EZipException when the entry fails.
    bool Extract(const TDirItem& item, const TZipEntryReader::Progress& progress);
    // Gives the folders extracted so far the exact times their entries carry; last, as
    // writing their files changes them.
    void SetFolderTimes();

private:
    // The base folder as an absolute path with a trailing slash ("/" when none is set).
    const std::string& base() const;
    std::string targetOf(const std::string& name) const;
    // Raises CannotCreateFile when the path would pass through a link made by this run.
    void checkPath(const std::string& path) const;
    // Whether the existing target (st) is left alone (read-only, OverwriteMode).
    bool passOver(const TDirItem& item, const std::string& name, const struct ::stat& st,
                  std::string& target);
    std::uint32_t modeOf(const TDirItem& item, std::uint32_t attributes) const;
    // Opens the folder shown goes into, made when the options say so.
    void openFolder(const std::string& shown);
    TZipEntryReader::Result writeFile(const TDirItem& item, TFileStream& out,
                                      const TZipEntryReader::Progress& progress);
    // Puts the link in the place of the file temp (a name in the open folder).
    TZipEntryReader::Result writeLink(const TDirItem& item, const std::string& temp);

    TZipContext& context_;
    Decode decode_;
    std::set<std::string> links_;
    std::vector<std::pair<std::string, timespec>> folderTimes_; // path without the "/"

    TZipTargetFolder folder_;
    mutable std::string baseDir_;
    mutable std::string base_;
};

} // namespace vst
