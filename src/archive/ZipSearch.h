#pragma once

#include "ZipDirectory.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vst {

// The search record of FirstEntry and NextEntry. Folder uses "/" separators and ends
// with "/" (empty for an entry at the top).
struct TZipArchiveItem {
    std::string Name;
    std::string Folder;
    std::int64_t PackedSize = 0;
    std::int64_t Size = 0;
    double Ratio = 0;
    bool IsEncrypted = false;
    std::uint16_t DosTime = 0;
    std::uint16_t DosDate = 0;
    std::uint32_t Crc32 = 0;
    std::uint32_t Attributes = 0;
    std::string Comment;

    // Search state: the last match, the mask (at most 260 characters), the filter.
    std::size_t Position = 0;
    std::string Mask;
    std::uint32_t SearchAttr = 0;
    bool Wildcard = false;
};

// Fills the descriptive fields of a search record from a directory entry.
void FillArchiveItem(const TDirItem& entry, TZipArchiveItem& item);

// An entry mask of the reader: the stored name (or its last component) against "*" and
// "?" without regard to case; a trailing "." asks for names without an extension; with
// recursion off only entries of the mask's own folder take part.
class ZipEntryMask {
public:
    ZipEntryMask(std::string mask, bool recurse);
    bool Matches(const TDirItem& entry, std::uint32_t searchAttr) const;
    bool Matches(const std::string& storedName) const;

private:
    bool MatchesName(std::string name) const;
    std::string mask_;
    std::string folder_;
    bool recurse_;
    bool noExtension_ = false;
};

} // namespace vst
