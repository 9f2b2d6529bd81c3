/*
 * Keeps a central directory in memory, interprets its entries and serialises them again. A size or
 * offset lives twice, as the 32-bit record field and as a 64-bit value that counts only while the
 * field is saturated; setters, getters and the Zip64 block all follow that rule. The array finds
 * entries by name through a hash index that changes may invalidate and the next lookup rebuilds.
 * Building the directory turns the entries into bytes and refreshes the manager's end records to
 * match them.
 */
#include "ZipDirectory.h"

#include <algorithm>
#include <sys/stat.h>

namespace vst {
namespace {

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// 0xFFFFFFFF itself saturates too, because readers take that value as the marker and not as a
// size. With force, a value of 10 also stores the marker, and pick still returns 10 from the
// 64-bit copy.
std::uint32_t saturate(std::uint64_t value, bool force) {
    return force || value >= kSaturated32 ? kSaturated32 : static_cast<std::uint32_t>(value);
}

std::uint64_t pick(std::uint32_t field, std::uint64_t wide) {
    return field == kSaturated32 ? wide : field;
}

// Only saturated fields are written, in the order ApplyZip64Block reads them, since the block
// carries no tags to tell them apart. An entry with just its packed size saturated gives 8 bytes;
// one with none gives an empty result.
std::vector<std::uint8_t> zip64Block(const TDirItem& item) {
    std::vector<std::uint8_t> data;
    ByteWriter w(data);
    if (item.Record.UnpackedSize == kSaturated32)
        w.U64(item.UnpackedSize64);
    if (item.Record.PackedSize == kSaturated32)
        w.U64(item.PackedSize64);
    if (item.Record.HeaderOffset == kSaturated32)
        w.U64(item.HeaderOffset64);
    if (item.Record.DiskNumberStart == kSaturated16)
        w.U32(item.Zip64Disk);
    return data;
}

} // namespace

std::uint64_t TDirItem::UnpackedSize() const {
    return pick(Record.UnpackedSize, UnpackedSize64);
}
std::uint64_t TDirItem::PackedSize() const {
    return pick(Record.PackedSize, PackedSize64);
}
std::uint64_t TDirItem::HeaderOffset() const {
    return pick(Record.HeaderOffset, HeaderOffset64);
}
std::uint32_t TDirItem::StartPart() const {
    return Record.DiskNumberStart == kSaturated16 ? Zip64Disk : Record.DiskNumberStart;
}

void TDirItem::SetUnpackedSize(std::uint64_t value, bool force) {
    Record.UnpackedSize = saturate(value, force);
    UnpackedSize64 = value;
    // The flag is only ever raised here: setting a small value later leaves it on.
    NeedsZip64 = NeedsZip64 || Record.UnpackedSize == kSaturated32;
}

void TDirItem::SetPackedSize(std::uint64_t value, bool force) {
    Record.PackedSize = saturate(value, force);
    PackedSize64 = value;
    NeedsZip64 = NeedsZip64 || Record.PackedSize == kSaturated32;
}

void TDirItem::SetHeaderOffset(std::uint64_t value, bool force) {
    Record.HeaderOffset = saturate(value, force);
    HeaderOffset64 = value;
    NeedsZip64 = NeedsZip64 || Record.HeaderOffset == kSaturated32;
}

std::optional<AesExtraField> TDirItem::AesField() const {
    return UsesAes() ? FindAesField(ExtraBlocks) : std::nullopt;
}

// For an AES entry the record holds only the AES marker, and the real compression method sits in
// the AES extra block.
std::uint16_t TDirItem::DataMethod() const {
    if (!UsesAes())
        return Record.Method;
    const std::optional<AesExtraField> field = AesField();
    return field ? field->Method : kMethodAes;
}

void TDirItem::SetDataMethod(std::uint16_t method) {
    std::optional<AesExtraField> field = AesField();
    if (!field) {
        Record.Method = method;
        return;
    }
    field->Method = method;
    ExtraBlocks.Replace(kAesExtraTag, MakeAesBlock(*field).Data);
}

bool TDirItem::IsFolder() const {
    if (!StoredName.empty() && StoredName.back() == '/')
        return true;
    // On a UNIX host the mode says what the entry is, whatever the DOS byte says.
    const auto type = static_cast<mode_t>(Record.ExternalAttributes >> 16) & S_IFMT;
    // Type bits of zero say nothing about the entry, so the DOS directory attribute decides then.
    if ((Record.VersionMadeBy >> 8) == kHostUnix && type != 0)
        return S_ISDIR(type);
    return Record.ExternalAttributes & faAttr::Directory;
}

timespec TDirItem::ModificationTime() const {
    if (const std::optional<timespec> exact = ExtraModTime(ExtraBlocks))
        return *exact;
    return {FromDosDateTime({Record.ModTime, Record.ModDate}), 0};
}

bool TDirItem::IsSymlink() const {
    return (Record.VersionMadeBy >> 8) == kHostUnix &&
           S_ISLNK(static_cast<mode_t>(Record.ExternalAttributes >> 16));
}

// Letters are folded to upper case, so "ab" and "AB" both give (65 << 2) ^ 66 = 326 and share a
// bucket. Find still compares the exact bytes.
std::uint32_t TZipDirArray::HashName(std::string_view storedName) {
    std::uint32_t h = 0;
    for (char c : storedName)
        h = ((h << 2) | (h >> 30)) ^ static_cast<std::uint8_t>(upperAscii(c));
    return h;
}

std::size_t TZipDirArray::Append(TDirItem item) {
    items_.push_back(std::move(item));
    const std::size_t pos = items_.size() - 1;
    if (indexValid_) {
        // Past five entries a bucket on average the index is dropped: with 1000 buckets the 5001st
        // entry does it, and the next Find rebuilds with 5001.
        if (items_.size() > 5 * buckets_.size()) {
            indexValid_ = false;
        } else {
            buckets_[HashName(items_[pos].StoredName) % buckets_.size()].push_back(pos);
        }
    }
    return pos;
}

void TZipDirArray::RemoveAt(std::size_t index) {
    // Every later entry moves down by one, so the positions held in the buckets are no longer
    // right.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    indexValid_ = false;
}

void TZipDirArray::Assign(std::vector<TDirItem> items) {
    items_ = std::move(items);
    indexValid_ = false;
}

void TZipDirArray::RebuildIndex() {
    // The minimum of 1000 keeps the modulo from dividing by zero when there are no entries.
    buckets_.assign(std::max<std::size_t>(items_.size(), 1000), {});
    for (std::size_t i = 0; i < items_.size(); ++i)
        buckets_[HashName(items_[i].StoredName) % buckets_.size()].push_back(i);
    indexValid_ = true;
}

std::optional<std::size_t> TZipDirArray::Find(std::string_view storedName) {
    if (!indexValid_)
        RebuildIndex();
    // Positions enter a bucket in ascending order, so of several entries with the same name the
    // first one is found.
    for (std::size_t pos : buckets_[HashName(storedName) % buckets_.size()])
        if (items_[pos].StoredName == storedName)
            return pos;
    return std::nullopt;
}

void TZipDirManager::Reset() {
    Items.Clear();
    RollbackCopy.clear();
    EndRecord = EndOfCentralDir{};
    Zip64EndRecord.reset();
    ArchiveComment.clear();
    DataAhead = 0;
    DirectoryStart = 0;
    Recovered = false;
    CutHeaderAt.reset();
}

std::uint64_t TZipDirManager::CentralDirOffset() const {
    // Without a Zip64 record the saturated value is returned as it stands.
    if (EndRecord.CentralDirOffset == kSaturated32 && Zip64EndRecord)
        return Zip64EndRecord->CentralDirOffset;
    return EndRecord.CentralDirOffset;
}

std::uint32_t TZipDirManager::LastPart() const {
    if (EndRecord.DiskNumber == kSaturated16 && Zip64EndRecord)
        return Zip64EndRecord->DiskNumber;
    return EndRecord.DiskNumber;
}

// The offset is where the caller will place the returned bytes; it goes into the end records, so
// writing them elsewhere makes those wrong.
std::vector<std::uint8_t> TZipDirManager::BuildCentralDirectory(std::uint64_t offset) {
    DirectoryStart = offset;
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    for (std::size_t i = 0; i < Items.Count(); ++i) {
        const TDirItem& item = Items[i];
        std::vector<std::uint8_t> extra;
        ByteWriter e(extra);
        // Made afresh from the current values and put first; ApplyZip64Block took the block that
        // was read out of ExtraBlocks, so it does not appear twice.
        const std::vector<std::uint8_t> zip64 = zip64Block(item);
        if (!zip64.empty())
            WriteExtraBlock(e, kZip64ExtraTag, zip64);
        e.Bytes(item.ExtraBlocks.Bytes().data(), item.ExtraBlocks.Bytes().size());
        CentralRecord record = item.Record;
        record.NameLength = static_cast<std::uint16_t>(item.StoredName.size());
        record.ExtraLength = static_cast<std::uint16_t>(extra.size());
        record.CommentLength = static_cast<std::uint16_t>(item.Comment.size());
        WriteRecord(w, record);
        w.Bytes(item.StoredName.data(), item.StoredName.size());
        w.Bytes(extra.data(), extra.size());
        w.Bytes(item.Comment.data(), item.Comment.size());
    }
    // Measured before the end records are appended, so offset + size is also where the Zip64 end
    // record starts, as the locator needs.
    const std::uint64_t size = out.size();
    const std::uint64_t count = Items.Count();
    Zip64EndRecord.reset();
    // A count of 65535 is the 16-bit marker itself, so 65534 is the most that goes without Zip64.
    // The sum is at least as large as either part, so this also covers a saturated offset or size.
    if (offset + size >= kSaturated32 || count >= 0xFFFF) {
        Zip64EndOfCentralDir z;
        z.EntriesOnDisk = z.TotalEntries = count;
        z.CentralDirSize = size;
        z.CentralDirOffset = offset;
        WriteRecord(w, z);
        Zip64Locator locator;
        locator.Zip64EndOffset = offset + size;
        WriteRecord(w, locator);
        Zip64EndRecord = z;
    }
    EndRecord = EndOfCentralDir{};
    EndRecord.EntriesOnDisk = EndRecord.TotalEntries =
        count > 0xFFFE ? kSaturated16 : static_cast<std::uint16_t>(count);
    EndRecord.CentralDirSize = saturate(size, false);
    EndRecord.CentralDirOffset = saturate(offset, false);
    EndRecord.CommentLength = static_cast<std::uint16_t>(ArchiveComment.size());
    WriteRecord(w, EndRecord);
    w.Bytes(ArchiveComment.data(), ArchiveComment.size());
    return out;
}

} // namespace vst
