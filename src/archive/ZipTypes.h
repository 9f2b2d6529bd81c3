#pragma once

#include <cstdint>
#include <string>

namespace vst {

// Enumerations in ordinal order; event handlers receive these ordinals.
enum TZipCompressionLevel { clNone, clFastest, clNormal, clMax };

enum TZipProcessOperation {
    poAdd,
    poMove,
    poDelete,
    poUpdate,
    poExtract,
    poTest,
    poRename,
    poChangeAttr,
    poChangeComment,
    poMakeSFX
};

enum TZipProgressPhase { ppStart, ppProcess, ppEnd };

enum TZipAction { fxaRetry, fxaIgnore, fxaAbort };

enum TZipOverwriteMode { omPrompt, omAlways, omNever, omIfNewer, omIfOlder };

enum TZipFileShareMode {
    smShareCompat,
    smShareExclusive,
    smShareDenyWrite,
    smShareDenyRead,
    smShareDenyNone
};

enum TZipStorePathMode { spNoPath, spRelativePath, spFullPath, spFullPathWithDrive };

enum TZip64Mode { zmDisabled, zmAuto, zmAlways };

enum TZipSpanningMode { smNone, smSpanning, smSplitting };

enum class ZipOpenMode { Create, ReadOnly, ReadOnlyShared, ReadWrite };

// Attribute bits of the attribute word (the low 16 bits of the external attributes).
namespace faAttr {
constexpr std::uint32_t ReadOnly = 0x01;
constexpr std::uint32_t Hidden = 0x02;
constexpr std::uint32_t SysFile = 0x04;
constexpr std::uint32_t VolumeId = 0x08;
constexpr std::uint32_t Directory = 0x10;
constexpr std::uint32_t Archive = 0x20;
constexpr std::uint32_t Normal = 0x80;
constexpr std::uint32_t Compressed = 0x800;
constexpr std::uint32_t NotIndexed = 0x2000;
} // namespace faAttr

// The mask and the attribute filter that take every entry of an archive.
inline const std::string kEveryEntry = "*.*";
inline constexpr std::uint32_t kEveryAttribute = 0x28BF;

struct TZipOptions {
    bool Recurse = true;
    TZipStorePathMode StorePath = spRelativePath;
    // No mandatory sharing on Linux: kept for the callers, without effect.
    TZipFileShareMode ShareMode = smShareDenyNone;
    TZipOverwriteMode OverwriteMode = omAlways;
    bool CreateDirs = true;
    bool ReplaceReadOnly = true;
    bool SetAttributes = true;
    std::uint32_t SearchAttr = kEveryAttribute;
    bool FlushBuffers = true;
    // Names are always UTF-8 here (bit 11 marks non-ASCII names); kept for the callers.
    bool OEMFileNames = true;
};

// What the walk of AddMatching could not use.
// NothingMatched: a mask of FileMasks that selected no file or folder at all.
// FolderUnreadable: a folder that could not be listed (with its errno).
enum class ZipSelectionProblem { NothingMatched, FolderUnreadable };

} // namespace vst
