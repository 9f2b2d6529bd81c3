#include "ZipDirReader.h"

#include "ZipException.h"

#include <algorithm>

namespace vst {
namespace {

constexpr std::size_t kEndSearchSize = 65600;

struct EndLocation {
    std::uint64_t offset = 0;
    TEndRecord record;
};

// The last end record whose comment length reaches exactly to the end of the file.
bool findEndRecord(TStream& file, EndLocation& found) {
    const std::uint64_t size = file.Size();
    const std::uint64_t from = size - std::min<std::uint64_t>(size, kEndSearchSize);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
    file.Seek(from);
    tail.resize(file.ReadFully(tail.data(), tail.size()));
    for (std::size_t i = tail.size() >= kEndRecordSize ? tail.size() - kEndRecordSize + 1 : 0; i-- > 0;) {
        ByteReader in(tail.data() + i, tail.size() - i);
        TEndRecord record;
        if (!ReadRecord(in, record) || record.Signature != kEndRecordSignature) continue;
        if (record.CommentLength != tail.size() - i - kEndRecordSize) continue;
        found = {from + i, record};
        return true;
    }
    return false;
}

void applyZip64(TDirItem& item) {
    for (auto it = item.ExtraBlocks.begin(); it != item.ExtraBlocks.end(); ++it) {
        if (it->Tag != kZip64ExtraTag) continue;
        ByteReader in(it->Data.data(), it->Data.size());
        if (item.Record.UnpackedSize == kSaturated32) item.UnpackedSize64 = in.u64();
        if (item.Record.PackedSize == kSaturated32) item.PackedSize64 = in.u64();
        if (item.Record.HeaderOffset == kSaturated32) item.HeaderOffset64 = in.u64();
        if (item.Record.DiskNumberStart == kSaturated16) item.Zip64Disk = in.u32();
        item.NeedsZip64 = true;
        item.ExtraBlocks.erase(it);
        return;
    }
}

void readEntries(TStream& file, TZipDirManager& dir, std::uint64_t start, std::uint64_t size,
                 std::uint64_t count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.Seek(start);
    if (file.ReadFully(bytes.data(), bytes.size()) != bytes.size()) throw EZipException(48);
    std::size_t pos = 0;
    std::vector<TDirItem> items;
    for (std::uint64_t n = 0; n < count; ++n) {
        TDirItem item;
        ByteReader rec(bytes.data() + pos, bytes.size() - pos);
        if (!ReadRecord(rec, item.Record)) throw EZipException(48);
        pos += kCentralRecordSize;
        const TCentralRecord& r = item.Record;
        if (bytes.size() - pos < std::size_t(r.NameLength) + r.ExtraLength + r.CommentLength)
            throw EZipException(48);
        const auto* p = reinterpret_cast<const char*>(bytes.data() + pos);
        item.StoredName.assign(p, r.NameLength);
        item.ExtraBlocks = ReadExtraBlocks(bytes.data() + pos + r.NameLength, r.ExtraLength);
        item.Comment.assign(p + r.NameLength + r.ExtraLength, r.CommentLength);
        pos += std::size_t(r.NameLength) + r.ExtraLength + r.CommentLength;
        item.UnpackedSize64 = r.UnpackedSize;
        item.PackedSize64 = r.PackedSize;
        item.HeaderOffset64 = r.HeaderOffset;
        applyZip64(item);
        items.push_back(std::move(item));
    }
    dir.Items.Assign(std::move(items));
}

} // namespace

void ReadCentralDirectory(TStream& file, TZipDirManager& dir) {
    dir.Reset();
    EndLocation end;
    if (!findEndRecord(file, end)) throw EZipException(48);
    dir.EndRecord = end.record;
    std::string comment(end.record.CommentLength, '\0');
    file.Seek(end.offset + kEndRecordSize);
    file.ReadFully(comment.data(), comment.size());
    dir.ArchiveComment = comment;

    std::uint64_t dirEnd = end.offset;
    std::uint64_t dirSize = end.record.CentralDirSize;
    std::uint64_t count = end.record.TotalEntries;
    if (end.offset >= kZip64LocatorSize) {
        std::uint8_t raw[kZip64LocatorSize];
        file.Seek(end.offset - kZip64LocatorSize);
        ByteReader in(raw, file.ReadFully(raw, sizeof raw));
        TZip64Locator locator;
        if (ReadRecord(in, locator) && locator.Signature == kZip64LocatorSignature) {
            std::uint8_t rec[kZip64EndRecordSize];
            file.Seek(locator.Zip64EndOffset);
            ByteReader zin(rec, file.ReadFully(rec, sizeof rec));
            TZip64EndRecord z;
            if (!ReadRecord(zin, z) || z.Signature != kZip64EndRecordSignature) throw EZipException(40);
            dir.Zip64EndRecord = z;
            dirEnd = end.offset - kZip64LocatorSize - kZip64EndRecordSize;
            dirSize = z.CentralDirSize;
            count = z.TotalEntries;
        }
    }
    // A full 16-bit count without Zip64 records cannot be trusted: recovery's case.
    if ((!dir.Zip64EndRecord && count == kSaturated16) || dirSize > dirEnd) throw EZipException(48);
    readEntries(file, dir, dirEnd - dirSize, dirSize, count);
}

} // namespace vst
