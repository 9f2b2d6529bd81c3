#pragma once

#include "ZipAes.h"
#include "ZipRecords.h"
#include "ZipStream.h"
#include "ZipTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vst {

// One entry of the in-memory central directory: its 46-byte record as APPNOTE lays it
// out (saturated 32-bit fields hold 0xFFFFFFFF, the value lives in the 64-bit fields),
// and what the engine keeps beside it.
struct TDirItem {
    CentralRecord Record;
    std::string StoredName; // UTF-8, "/" separators, folders end with "/"
    std::string Comment;
    ExtraField ExtraBlocks; // every block but Zip64, written back unchanged
    std::uint64_t UnpackedSize64 = 0;
    std::uint64_t PackedSize64 = 0;
    std::uint64_t HeaderOffset64 = 0;
    std::uint32_t Zip64Disk = 0;
    bool NeedsZip64 = false;
    bool Changed = false;
    TZipProcessOperation PendingOp = poAdd;
    std::string SourcePath;
    std::string EntryPassword;
    int EntryMode = 0;
    bool Selected = false;
    std::shared_ptr<Stream> SourceStream;
    std::uint64_t SourceStart = 0;
    // The size the walk found on disk: what the commit shares out among its threads.
    std::uint64_t SourceSize = 0;
    // Found by a scan with its data running past the end of the file: what is there is
    // read, and the entry never verifies.
    bool Truncated = false;
    // Its data overlaps another entry's or the central directory: refused, never read.
    bool Overlaps = false;

    std::uint64_t UnpackedSize() const;
    std::uint64_t PackedSize() const;
    std::uint64_t HeaderOffset() const;
    // The part of a split archive its local header is in (0 for the first).
    std::uint32_t StartPart() const;
    // Each stores the value, saturating the 32-bit field when it does not fit or force is on.
    void SetUnpackedSize(std::uint64_t value, bool force = false);
    void SetPackedSize(std::uint64_t value, bool force = false);
    void SetHeaderOffset(std::uint64_t value, bool force = false);

    bool IsFolder() const;
    bool IsEncrypted() const { return Record.Flags & kFlagEncrypted; }
    // A WinZip AES entry (method 99); its data's own method is in the AES field.
    bool UsesAes() const { return Record.Method == kMethodAes; }
    bool UsesTraditionalEncryption() const { return IsEncrypted() && !UsesAes(); }
    // The AES field of an AES entry; nullopt for others and for a field that is missing.
    std::optional<AesExtraField> AesField() const;
    // The method the data is compressed with: the record's, or for AES the field's (99
    // when the field is missing).
    std::uint16_t DataMethod() const;
    void SetDataMethod(std::uint16_t method);
    // The file type bits of a UNIX mode in the high 16 bits of the external attributes.
    bool IsSymlink() const;
    // When the entry's file was last changed: the time of its NTFS or extended timestamp
    // field (UTC), else its DOS date and time read as local time.
    timespec ModificationTime() const;
};

// The entries in order with a hash index on their names. A name is found only as it is
// spelled: A.txt and a.txt are two files on Linux, and an archive keeps both. The hash
// folds case, so such names share a bucket. The index is rebuilt lazily after removals
// or heavy growth.
class TZipDirArray {
public:
    std::size_t Count() const { return items_.size(); }
    TDirItem& operator[](std::size_t i) { return items_[i]; }
    const TDirItem& operator[](std::size_t i) const { return items_[i]; }
    const std::vector<TDirItem>& Items() const { return items_; }

    std::size_t Append(TDirItem item);
    void RemoveAt(std::size_t index);
    void Assign(std::vector<TDirItem> items);
    void Clear() { Assign({}); }
    std::optional<std::size_t> Find(std::string_view storedName);

    // h := (h rotated left by 2) xor byte, over the upper-case name.
    static std::uint32_t HashName(std::string_view storedName);

private:
    void RebuildIndex();
    std::vector<TDirItem> items_;
    std::vector<std::vector<std::size_t>> buckets_;
    bool indexValid_ = false;
};

// The directory of one open archive, its rollback copy and its end records.
class TZipDirManager {
public:
    TZipDirArray Items;
    std::vector<TDirItem> RollbackCopy;
    EndOfCentralDir EndRecord;
    std::optional<Zip64EndOfCentralDir> Zip64EndRecord;
    std::string ArchiveComment;
    std::uint64_t DataAhead = 0;
    // Where entry data ends: the start of the central directory as found in the file,
    // or the end of the file when the directory was made by a scan.
    std::uint64_t DirectoryStart = 0;
    // The directory was made by scanning for local headers: the archive's own is damaged.
    bool Recovered = false;
    // Where a scanned file ends inside the local header of its last entry: nothing of
    // that entry, not even its name, can be read.
    std::optional<std::uint64_t> CutHeaderAt;

    void Reset();
    void TakeRollbackCopy() { RollbackCopy = Items.Items(); }
    void RollBack() { Items.Assign(RollbackCopy); }
    // Where the current central directory starts (its Zip64 value when saturated).
    std::uint64_t CentralDirOffset() const;
    // The part of a split archive the end records are in: the file that is read.
    std::uint32_t LastPart() const;
    // The central directory and end records for a directory written at offset; the end
    // records are kept as the new current ones.
    std::vector<std::uint8_t> BuildCentralDirectory(std::uint64_t offset);
};

} // namespace vst
