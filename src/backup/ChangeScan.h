#pragma once

#include "Catalog.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vst {

// The catalog of a run, made while its scan walks the disk: every path the scan takes is
// listed, and only those new or changed since the base (the archive the run builds on) are
// packed. A file counts as changed when its size, modification time, mode, link target or
// inode changed. Without a base every path is packed.
class ChangeScan {
public:
    // start: the new catalog's kind, time and Base (the file name of the archive the run
    // builds on); base: that archive's catalog.
    ChangeScan(Catalog start, std::optional<Catalog> base);

    // Lists the path (a folder ends with "/") under its stored name; true when the run
    // packs it. A path that cannot be read is packed, so that its failure is reported.
    bool Take(const std::string& diskPath, const std::string& storedName);

    // The catalog once the archive is written: a path the run meant to pack but the archive
    // does not hold (its reading failed) is left out, so the next run packs it again.
    Catalog Finish(const std::unordered_set<std::string>& storedNames);

private:
    // The base's record of the path, or nullptr.
    const CatalogFile* baseFile(const std::string& storedName);
    // Where the catalog lists the path so far, or nullptr.
    CatalogFile* listed(const std::string& storedName, const CatalogFile* then);

    Catalog catalog_;
    std::optional<Catalog> base_;
    // The base's record after the one the last path matched: a walk of a tree that kept
    // its paths meets them in the base's order, so most paths need no look-up.
    std::size_t nextBase_ = 0;
    // Filled at the first path met out of that order; keys view the paths of base_.
    std::unordered_map<std::string_view, const CatalogFile*> baseFiles_;
    // Per record of the base, its place in catalog_.Files once listed (kNotListed before).
    std::vector<std::size_t> baseListed_;
    // The places of the listed paths the base lacks.
    std::unordered_map<std::string, std::size_t> newListed_;
};

// What the disk says of one path now, under its stored name; false when it cannot be read.
bool DescribeFile(const std::string& diskPath, const std::string& storedName, CatalogFile& file);

} // namespace vst
