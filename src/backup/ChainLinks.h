#pragma once

#include "FolderScan.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vst {

// The catalog entry's comment repeats the name of the archive it builds on (empty for a
// full backup): it is stored without encryption, so every task's trim sees a chain whole,
// whatever password wrote it.
std::string CatalogComment(const std::string& baseName);

// What the catalog entry of an archive says about its place in a chain, read from the
// archive's directory alone: nullopt without a catalog entry or when the archive cannot be
// read, else the name it builds on (empty for a full backup).
std::optional<std::string> ReadChainBase(const QString& archive);

// Archive name -> name of the archive it builds on, for the archives that build on one.
using ChainLinks = std::map<QString, QString>;

// The links of the named archives of a folder.
ChainLinks ReadChainLinks(const QString& folder, const std::vector<FolderEntry>& archives);

// The collection cut into units that are kept or deleted whole: a full backup with every
// archive that builds on it, directly or through others; an archive outside every chain is
// a unit of one. A chain whose full is gone is held together by its oldest member left.
std::vector<std::vector<FolderEntry>> ChainUnits(const std::vector<FolderEntry>& collection,
                                                 const ChainLinks& links);

} // namespace vst
