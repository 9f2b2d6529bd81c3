#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vst {

// The catalog every run of an incremental or differential task writes into its archive:
// what existed at that run and which archive of the chain holds each file's bytes. The
// archive stays a plain ZIP; the catalog is one more entry at a reserved name.
inline constexpr char kCatalogEntry[] = ".vestary/catalog";

// The task key Mode: 0 full (no catalog), 1 incremental, 2 differential.
enum class BackupKind { Full = 0, Incremental = 1, Differential = 2 };

QString BackupKindName(BackupKind kind);

struct CatalogFile {
    // The entry name in the archive that holds it; folders end with "/".
    std::string Path;
    std::uint64_t Size = 0;
    // Modification time in nanoseconds since the epoch.
    std::int64_t TimeNs = 0;
    // st_mode: type and permission bits.
    std::uint32_t Mode = 0;
    std::uint64_t Inode = 0;
    std::string LinkTarget;
    // File name (no folder) of the chain member with the bytes; empty: this archive.
    std::string Holder;

    bool operator==(const CatalogFile&) const = default;
};

struct Catalog {
    BackupKind Kind = BackupKind::Full;
    // The run's start, seconds since the epoch (UTC).
    std::int64_t RunTime = 0;
    // File name of the archive this one builds on (the previous run, or the full one for a
    // differential); empty for a full backup.
    std::string Base;
    std::vector<CatalogFile> Files;

    bool operator==(const Catalog&) const = default;
    // The chain members whose bytes a restore of this point needs, this archive left out.
    std::vector<std::string> Holders() const;
};

// A catalog entry that does not read as one.
class CatalogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string SerializeCatalog(const Catalog& catalog);
// Throws CatalogError.
Catalog ParseCatalog(std::string_view text);

// The catalog of an archive; nullopt for an archive without one (made before catalogs,
// by another tool, or by a full-mode task). Throws CatalogError when the archive cannot be
// read or its catalog entry is damaged.
std::optional<Catalog> ReadCatalog(const QString& archive, const std::string& password);

} // namespace vst
