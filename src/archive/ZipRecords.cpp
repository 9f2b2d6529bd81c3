#include "ZipRecords.h"

#include <algorithm>

namespace vst {

void ByteWriter::u16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
}

void ByteWriter::u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
}

void ByteWriter::bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
}

std::uint64_t ByteReader::take(std::size_t width) {
    if (size_ - pos_ < width) {
        ok_ = false;
        pos_ = size_;
        return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= std::uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += width;
    return v;
}

std::uint16_t ByteReader::u16() {
    return static_cast<std::uint16_t>(take(2));
}
std::uint32_t ByteReader::u32() {
    return static_cast<std::uint32_t>(take(4));
}
std::uint64_t ByteReader::u64() {
    return take(8);
}
void ByteReader::skip(std::size_t count) {
    if (size_ - pos_ < count) {
        ok_ = false;
        pos_ = size_;
        return;
    }
    pos_ += count;
}

void WriteRecord(ByteWriter& out, const TLocalHeader& h) {
    out.u32(h.Signature);
    out.u16(h.VersionNeeded);
    out.u16(h.Flags);
    out.u16(h.Method);
    out.u16(h.ModTime);
    out.u16(h.ModDate);
    out.u32(h.Crc32);
    out.u32(h.PackedSize);
    out.u32(h.UnpackedSize);
    out.u16(h.NameLength);
    out.u16(h.ExtraLength);
}

void WriteRecord(ByteWriter& out, const TCentralRecord& r) {
    out.u32(r.Signature);
    out.u16(r.VersionMadeBy);
    out.u16(r.VersionNeeded);
    out.u16(r.Flags);
    out.u16(r.Method);
    out.u16(r.ModTime);
    out.u16(r.ModDate);
    out.u32(r.Crc32);
    out.u32(r.PackedSize);
    out.u32(r.UnpackedSize);
    out.u16(r.NameLength);
    out.u16(r.ExtraLength);
    out.u16(r.CommentLength);
    out.u16(r.DiskNumberStart);
    out.u16(r.InternalAttributes);
    out.u32(r.ExternalAttributes);
    out.u32(r.HeaderOffset);
}

void WriteRecord(ByteWriter& out, const TEndRecord& r) {
    out.u32(r.Signature);
    out.u16(r.DiskNumber);
    out.u16(r.CentralDirDisk);
    out.u16(r.EntriesOnDisk);
    out.u16(r.TotalEntries);
    out.u32(r.CentralDirSize);
    out.u32(r.CentralDirOffset);
    out.u16(r.CommentLength);
}

void WriteRecord(ByteWriter& out, const TZip64EndRecord& r) {
    out.u32(r.Signature);
    out.u64(r.RecordSize);
    out.u16(r.VersionMadeBy);
    out.u16(r.VersionNeeded);
    out.u32(r.DiskNumber);
    out.u32(r.CentralDirDisk);
    out.u64(r.EntriesOnDisk);
    out.u64(r.TotalEntries);
    out.u64(r.CentralDirSize);
    out.u64(r.CentralDirOffset);
}

void WriteRecord(ByteWriter& out, const TZip64Locator& r) {
    out.u32(r.Signature);
    out.u32(r.Zip64EndDisk);
    out.u64(r.Zip64EndOffset);
    out.u32(r.TotalDisks);
}

void WriteExtraBlock(ByteWriter& out, const TExtraBlock& block) {
    out.u16(block.Tag);
    out.u16(static_cast<std::uint16_t>(block.Data.size()));
    out.bytes(block.Data.data(), block.Data.size());
}

TLocalHeader LocalHeaderOf(const TCentralRecord& r) {
    TLocalHeader h;
    h.VersionNeeded = r.VersionNeeded;
    h.Flags = r.Flags;
    h.Method = r.Method;
    h.ModTime = r.ModTime;
    h.ModDate = r.ModDate;
    h.Crc32 = r.Crc32;
    h.PackedSize = r.PackedSize;
    h.UnpackedSize = r.UnpackedSize;
    h.NameLength = r.NameLength;
    h.ExtraLength = r.ExtraLength;
    return h;
}

TCentralRecord CentralRecordOf(const TLocalHeader& h) {
    TCentralRecord r;
    r.VersionMadeBy = h.VersionNeeded;
    r.VersionNeeded = h.VersionNeeded;
    r.Flags = h.Flags;
    r.Method = h.Method;
    r.ModTime = h.ModTime;
    r.ModDate = h.ModDate;
    r.Crc32 = h.Crc32;
    r.PackedSize = h.PackedSize;
    r.UnpackedSize = h.UnpackedSize;
    r.NameLength = h.NameLength;
    r.ExtraLength = h.ExtraLength;
    return r;
}

bool ReadRecord(ByteReader& in, TLocalHeader& h) {
    h.Signature = in.u32();
    h.VersionNeeded = in.u16();
    h.Flags = in.u16();
    h.Method = in.u16();
    h.ModTime = in.u16();
    h.ModDate = in.u16();
    h.Crc32 = in.u32();
    h.PackedSize = in.u32();
    h.UnpackedSize = in.u32();
    h.NameLength = in.u16();
    h.ExtraLength = in.u16();
    return in.ok();
}

bool ReadRecord(ByteReader& in, TCentralRecord& r) {
    r.Signature = in.u32();
    r.VersionMadeBy = in.u16();
    r.VersionNeeded = in.u16();
    r.Flags = in.u16();
    r.Method = in.u16();
    r.ModTime = in.u16();
    r.ModDate = in.u16();
    r.Crc32 = in.u32();
    r.PackedSize = in.u32();
    r.UnpackedSize = in.u32();
    r.NameLength = in.u16();
    r.ExtraLength = in.u16();
    r.CommentLength = in.u16();
    r.DiskNumberStart = in.u16();
    r.InternalAttributes = in.u16();
    r.ExternalAttributes = in.u32();
    r.HeaderOffset = in.u32();
    return in.ok();
}

bool ReadRecord(ByteReader& in, TEndRecord& r) {
    r.Signature = in.u32();
    r.DiskNumber = in.u16();
    r.CentralDirDisk = in.u16();
    r.EntriesOnDisk = in.u16();
    r.TotalEntries = in.u16();
    r.CentralDirSize = in.u32();
    r.CentralDirOffset = in.u32();
    r.CommentLength = in.u16();
    return in.ok();
}

bool ReadRecord(ByteReader& in, TZip64EndRecord& r) {
    r.Signature = in.u32();
    r.RecordSize = in.u64();
    r.VersionMadeBy = in.u16();
    r.VersionNeeded = in.u16();
    r.DiskNumber = in.u32();
    r.CentralDirDisk = in.u32();
    r.EntriesOnDisk = in.u64();
    r.TotalEntries = in.u64();
    r.CentralDirSize = in.u64();
    r.CentralDirOffset = in.u64();
    return in.ok();
}

bool ReadRecord(ByteReader& in, TZip64Locator& r) {
    r.Signature = in.u32();
    r.Zip64EndDisk = in.u32();
    r.Zip64EndOffset = in.u64();
    r.TotalDisks = in.u32();
    return in.ok();
}

std::vector<TExtraBlock> ReadExtraBlocks(const std::uint8_t* data, std::size_t size) {
    // Each block: its tag, its length, then as much of its data as the field holds.
    const auto walk = [&](const auto& visit) {
        std::size_t pos = 0;
        while (size - pos >= 4) {
            const std::size_t length = data[pos + 2] | data[pos + 3] << 8;
            const std::size_t kept = std::min(length, size - pos - 4);
            visit(static_cast<std::uint16_t>(data[pos] | data[pos + 1] << 8), data + pos + 4, kept);
            pos += 4 + kept;
        }
    };
    std::size_t count = 0;
    walk([&](std::uint16_t, const std::uint8_t*, std::size_t) { ++count; });
    std::vector<TExtraBlock> blocks;
    blocks.reserve(count);
    walk([&](std::uint16_t tag, const std::uint8_t* p, std::size_t n) {
        blocks.push_back({tag, std::vector<std::uint8_t>(p, p + n)});
    });
    return blocks;
}

TDosDateTime ToDosDateTime(std::time_t moment) {
    std::tm t{};
    localtime_r(&moment, &t);
    // The DOS calendar starts in 1980; earlier moments clamp to its first day.
    if (t.tm_year < 80)
        return {0, static_cast<std::uint16_t>((1 << 5) | 1)};
    TDosDateTime dos;
    dos.Time = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    dos.Date = static_cast<std::uint16_t>((std::min(t.tm_year - 80, 127)) << 9 |
                                          (t.tm_mon + 1) << 5 | t.tm_mday);
    return dos;
}

namespace {

std::time_t localMoment(TDosDateTime dos) {
    std::tm t{};
    t.tm_year = (dos.Date >> 9) + 80;
    t.tm_mon = ((dos.Date >> 5) & 0x0F) - 1;
    t.tm_mday = dos.Date & 0x1F;
    t.tm_hour = dos.Time >> 11;
    t.tm_min = (dos.Time >> 5) & 0x3F;
    t.tm_sec = (dos.Time & 0x1F) * 2;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

std::time_t FromDosDateTime(TDosDateTime dos) {
    // mktime reads the zone file's status on every call, a cost per extracted file. The
    // start of the last hour asked for is kept: a moment in it is that start plus minutes
    // and seconds, taken when the clock agrees (not across a change of offset).
    thread_local std::uint32_t keptHour = 0xFFFFFFFF;
    thread_local std::time_t keptStart = 0;
    const std::uint32_t hour = std::uint32_t(dos.Date) << 5 | dos.Time >> 11;
    if (hour != keptHour) {
        keptStart = localMoment({static_cast<std::uint16_t>(dos.Time & 0xF800), dos.Date});
        keptHour = hour;
    }
    const std::time_t moment = keptStart + ((dos.Time >> 5) & 0x3F) * 60 + (dos.Time & 0x1F) * 2;
    const TDosDateTime check = ToDosDateTime(moment);
    return check.Time == dos.Time && check.Date == dos.Date ? moment : localMoment(dos);
}

namespace {

// NTFS: 4 reserved bytes, then attributes of tag and size; tag 1 holds the modification,
// access and creation times as FILETIME, 100 ns since 1601-01-01 UTC.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000ll;
constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;

std::optional<timespec> ntfsModTime(const TExtraBlock& block) {
    ByteReader in(block.Data.data(), block.Data.size());
    in.u32();
    while (in.remaining() >= 4) {
        const std::uint16_t tag = in.u16();
        const std::uint16_t size = in.u16();
        if (tag == 1 && size >= 8 && in.remaining() >= 8) {
            const std::uint64_t filetime = in.u64();
            if (filetime > std::uint64_t(INT64_MAX))
                return std::nullopt;
            // Times before 1970 are negative: seconds round down, the ticks stay positive.
            const std::int64_t since = std::int64_t(filetime) - kUnixEpochAsFileTime;
            std::int64_t seconds = since / kFileTimeTicksPerSecond;
            std::int64_t ticks = since % kFileTimeTicksPerSecond;
            if (ticks < 0) {
                --seconds;
                ticks += kFileTimeTicksPerSecond;
            }
            return timespec{static_cast<std::time_t>(seconds), static_cast<long>(ticks) * 100};
        }
        in.skip(size);
    }
    return std::nullopt;
}

TExtraBlock ntfsBlock(timespec modified) {
    const std::int64_t filetime = kUnixEpochAsFileTime +
                                  std::int64_t(modified.tv_sec) * kFileTimeTicksPerSecond +
                                  modified.tv_nsec / 100;
    TExtraBlock block{kNtfsExtraTag, {}};
    ByteWriter w(block.Data);
    w.u32(0);
    w.u16(1);
    w.u16(24);
    // Access and creation times are not kept; the modification time stands in for both.
    for (int i = 0; i < 3; ++i)
        w.u64(static_cast<std::uint64_t>(std::max<std::int64_t>(filetime, 0)));
    return block;
}

// Extended timestamp: a flags byte, then, with bit 0, the modification time as signed
// 32-bit seconds since 1970 UTC.
std::optional<timespec> extendedModTime(const TExtraBlock& block) {
    if (block.Data.size() < 5 || !(block.Data[0] & 1))
        return std::nullopt;
    ByteReader in(block.Data.data() + 1, 4);
    return timespec{static_cast<std::time_t>(static_cast<std::int32_t>(in.u32())), 0};
}

} // namespace

std::vector<TExtraBlock> MakeTimeBlocks(timespec modified) {
    std::vector<TExtraBlock> blocks;
    if (modified.tv_sec >= INT32_MIN && modified.tv_sec <= INT32_MAX) {
        TExtraBlock extended{kExtendedTimeExtraTag, {}};
        ByteWriter w(extended.Data);
        const std::uint8_t modifiedFollows = 1;
        w.bytes(&modifiedFollows, 1);
        w.u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(modified.tv_sec)));
        blocks.push_back(std::move(extended));
    }
    blocks.push_back(ntfsBlock(modified));
    return blocks;
}

std::optional<timespec> ExtraModTime(const std::vector<TExtraBlock>& extra) {
    std::optional<timespec> extended;
    for (const TExtraBlock& block : extra) {
        if (block.Tag == kNtfsExtraTag)
            if (const std::optional<timespec> ntfs = ntfsModTime(block))
                return ntfs;
        if (block.Tag == kExtendedTimeExtraTag && !extended)
            extended = extendedModTime(block);
    }
    return extended;
}

} // namespace vst
