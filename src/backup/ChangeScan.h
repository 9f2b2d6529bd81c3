#pragma once

#include "Catalog.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
    Catalog catalog_;
    std::optional<Catalog> base_;
    std::unordered_map<std::string, const CatalogFile*> baseFiles_;
    std::unordered_map<std::string, std::size_t> listed_;
};

// What the disk says of one path now, under its stored name; false when it cannot be read.
bool DescribeFile(const std::string& diskPath, const std::string& storedName, CatalogFile& file);

} // namespace vst
