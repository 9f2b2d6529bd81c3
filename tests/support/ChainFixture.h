#pragma once

#include "Catalog.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vst::test {

// Chains of archives as incremental and differential runs write them, made from a tree on
// disk with the engine: each run packs what is new or changed since its base (size, time,
// mode, link target, inode) and carries a catalog of the whole tree. Stored names are full
// paths, as a backup run stores them.
class ChainWriter {
public:
    // source: the tree backed up; folder: where the archives go.
    ChainWriter(std::filesystem::path source, std::filesystem::path folder);

    // Packs the tree as the next run, into folder/name; a chain starts with a Full run.
    std::filesystem::path Run(BackupKind kind, const std::string& name, std::int64_t runTime = 0);

    // Also encrypts what the next runs pack, the catalog too.
    std::string password;

private:
    Catalog scan() const;

    std::filesystem::path source_;
    std::filesystem::path folder_;
    std::optional<Catalog> last_;
    std::string lastName_;
    std::optional<Catalog> lastFull_;
    std::string lastFullName_;
};

// Every file, folder and link from root down ("." for root) by its path relative to root:
// its type, permissions, modification time to 100 ns, and content or link target.
std::map<std::string, std::string> DescribeTree(const std::filesystem::path& root);

} // namespace vst::test
