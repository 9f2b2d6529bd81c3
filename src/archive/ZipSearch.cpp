/*
 * Decides which directory entries a name mask selects and fills search records from them.
 * ZipEntryMask does the work on the mask once, in its constructor, splitting it into a pattern, a
 * lower-cased folder and a no-extension flag. The matching calls only read these: the overload for
 * an entry checks attribute bits, then passes the stored name to the other.
 */
#include "ZipSearch.h"

#include "FileMask.h"
#include "ZipPaths.h"

#include <algorithm>

namespace vst {
namespace {

constexpr std::size_t kMaxMask = 260;
// The attribute bits an entry may only carry when the search asks for them.
constexpr std::uint32_t kFilteredBits =
    faAttr::Hidden | faAttr::SysFile | faAttr::VolumeId | faAttr::Directory;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

// Stored names never start with "/" here; a mask that does names them all the same.
std::string withoutLeadingSlash(const std::string& text) {
    const std::size_t first = text.find_first_not_of('/');
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

void FillArchiveItem(const TDirItem& entry, TZipArchiveItem& item) {
    std::string name = entry.StoredName;
    // A folder entry "docs/img/" loses its slash first, so that it gives the name "img" in "docs/"
    // and not an empty name.
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    item.Name = ExtractFileName(name);
    item.Folder = ExtractFilePath(name);
    item.PackedSize = static_cast<std::int64_t>(entry.PackedSize());
    item.Size = static_cast<std::int64_t>(entry.UnpackedSize());
    // Space saved in percent: 200 bytes packed from 1000 give 80. Data that grew counts as 0, and
    // the test for 0 avoids a division by zero.
    item.Ratio = item.Size == 0
                     ? 100
                     : std::max(0.0, (1 - double(item.PackedSize) / double(item.Size)) * 100);
    item.IsEncrypted = entry.IsEncrypted();
    item.DosTime = entry.Record.ModTime;
    item.DosDate = entry.Record.ModDate;
    item.Crc32 = entry.Record.Crc32;
    item.Attributes = entry.Record.ExternalAttributes;
    item.Comment = entry.Comment;
}

ZipEntryMask::ZipEntryMask(std::string mask, bool recurse) : recurse_(recurse) {
    mask = withoutLeadingSlash(mask.substr(0, kMaxMask));
    folder_ = lower(ExtractFilePath(mask));
    if (mask == "*.*") {
        mask_ = "*";
        return;
    }
    if (const std::size_t star = mask.find("*.*"); star != std::string::npos)
        mask.replace(star, 3, "*");
    // "read*." is kept as "read*" plus the flag, so "readme" matches and "read.txt" does not.
    if (!mask.empty() && mask.back() == '.') {
        mask.pop_back();
        noExtension_ = true;
    }
    mask_ = mask;
}

bool ZipEntryMask::MatchesName(std::string name) const {
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (!MatchesSearchWildcard(name, mask_))
        return false;
    return !noExtension_ || ExtractFileName(name).find('.') == std::string::npos;
}

bool ZipEntryMask::Matches(const std::string& storedName) const {
    // A run over every entry asks this once per entry: no copies of the name for it.
    if (recurse_ && mask_ == "*" && !noExtension_)
        return true;
    std::string name = withoutLeadingSlash(storedName);
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    if (!recurse_ && lower(ExtractFilePath(name)) != folder_)
        return false;
    return MatchesName(name) || MatchesName(ExtractFileName(name));
}

bool ZipEntryMask::Matches(const TDirItem& entry, std::uint32_t searchAttr) const {
    const std::uint32_t bits = entry.Record.ExternalAttributes & kFilteredBits;
    // Each filtered bit the entry carries must be in searchAttr; other bits, such as read-only,
    // never keep an entry out.
    return (bits & searchAttr) == bits && Matches(entry.StoredName);
}

} // namespace vst
