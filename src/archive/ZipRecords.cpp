/*
 * Turns the records of the ZIP format into bytes and back, low byte first whatever the machine,
 * and converts the times they carry. ByteWriter appends to a buffer; ByteReader remembers a read
 * past its end, so each ReadRecord fetches a whole record and tests once at the end. ExtraField
 * holds tagged blocks as one run of bytes, which Read makes well formed so that the iterator can
 * walk them without bounds checks. The time functions convert between local DOS times, UTC moments
 * and the two timestamp blocks kept in such a field.
 */
#include "ZipRecords.h"

#include <algorithm>

namespace vst {

void ByteWriter::U16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The wider writers are built from U16, low half first: 0x12345678 goes out as 78 56 34 12.
void ByteWriter::U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
}

void ByteWriter::U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
}

void ByteWriter::Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
}

std::uint64_t ByteReader::Take(std::size_t width) {
    // pos_ stays within size_, so the subtraction cannot wrap. A short read uses up the rest: with
    // 3 bytes left, U32 gives 0 and the reads after it fail too, so no later field is taken from
    // the wrong place.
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

std::uint16_t ByteReader::U16() {
    return static_cast<std::uint16_t>(Take(2));
}
std::uint32_t ByteReader::U32() {
    return static_cast<std::uint32_t>(Take(4));
}
std::uint64_t ByteReader::U64() {
    return Take(8);
}
// Skipping past the end fails just as a short read does.
void ByteReader::Skip(std::size_t count) {
    if (size_ - pos_ < count) {
        ok_ = false;
        pos_ = size_;
        return;
    }
    pos_ += count;
}

// The order and widths of the fields are the format itself and must match the ReadRecord for the
// same type. This one makes 30 bytes; the name and the extra field are not part of it.
void WriteRecord(ByteWriter& out, const LocalHeader& h) {
    out.U32(h.Signature);
    out.U16(h.VersionNeeded);
    out.U16(h.Flags);
    out.U16(h.Method);
    out.U16(h.ModTime);
    out.U16(h.ModDate);
    out.U32(h.Crc32);
    out.U32(h.PackedSize);
    out.U32(h.UnpackedSize);
    out.U16(h.NameLength);
    out.U16(h.ExtraLength);
}

// Makes 46 bytes, before the name, extra field and comment.
void WriteRecord(ByteWriter& out, const CentralRecord& r) {
    out.U32(r.Signature);
    out.U16(r.VersionMadeBy);
    out.U16(r.VersionNeeded);
    out.U16(r.Flags);
    out.U16(r.Method);
    out.U16(r.ModTime);
    out.U16(r.ModDate);
    out.U32(r.Crc32);
    out.U32(r.PackedSize);
    out.U32(r.UnpackedSize);
    out.U16(r.NameLength);
    out.U16(r.ExtraLength);
    out.U16(r.CommentLength);
    out.U16(r.DiskNumberStart);
    out.U16(r.InternalAttributes);
    out.U32(r.ExternalAttributes);
    out.U32(r.HeaderOffset);
}

void WriteRecord(ByteWriter& out, const EndOfCentralDir& r) {
    out.U32(r.Signature);
    out.U16(r.DiskNumber);
    out.U16(r.CentralDirDisk);
    out.U16(r.EntriesOnDisk);
    out.U16(r.TotalEntries);
    out.U32(r.CentralDirSize);
    out.U32(r.CentralDirOffset);
    out.U16(r.CommentLength);
}

void WriteRecord(ByteWriter& out, const Zip64EndOfCentralDir& r) {
    out.U32(r.Signature);
    out.U64(r.RecordSize);
    out.U16(r.VersionMadeBy);
    out.U16(r.VersionNeeded);
    out.U32(r.DiskNumber);
    out.U32(r.CentralDirDisk);
    out.U64(r.EntriesOnDisk);
    out.U64(r.TotalEntries);
    out.U64(r.CentralDirSize);
    out.U64(r.CentralDirOffset);
}

void WriteRecord(ByteWriter& out, const Zip64Locator& r) {
    out.U32(r.Signature);
    out.U32(r.Zip64EndDisk);
    out.U64(r.Zip64EndOffset);
    out.U32(r.TotalDisks);
}

void WriteExtraBlock(ByteWriter& out, std::uint16_t tag, std::span<const std::uint8_t> data) {
    out.U16(tag);
    // The length has 16 bits, so a block may carry at most 65535 bytes of data.
    out.U16(static_cast<std::uint16_t>(data.size()));
    out.Bytes(data.data(), data.size());
}

// The signature is not copied, as the two kinds of record have different ones; h keeps the one it
// was made with.
LocalHeader LocalHeaderOf(const CentralRecord& r) {
    LocalHeader h;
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

CentralRecord CentralRecordOf(const LocalHeader& h) {
    CentralRecord r;
    // A local header does not say which version made the entry, so the version needed is used. The
    // comment length, disk, attributes and header offset are not in it either and keep their
    // initial values.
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

// False when the input ended early; the fields that were not there are then 0. The signature is
// stored but not compared, here and in the other overloads.
bool ReadRecord(ByteReader& in, LocalHeader& h) {
    h.Signature = in.U32();
    h.VersionNeeded = in.U16();
    h.Flags = in.U16();
    h.Method = in.U16();
    h.ModTime = in.U16();
    h.ModDate = in.U16();
    h.Crc32 = in.U32();
    h.PackedSize = in.U32();
    h.UnpackedSize = in.U32();
    h.NameLength = in.U16();
    h.ExtraLength = in.U16();
    return in.Ok();
}

bool ReadRecord(ByteReader& in, CentralRecord& r) {
    r.Signature = in.U32();
    r.VersionMadeBy = in.U16();
    r.VersionNeeded = in.U16();
    r.Flags = in.U16();
    r.Method = in.U16();
    r.ModTime = in.U16();
    r.ModDate = in.U16();
    r.Crc32 = in.U32();
    r.PackedSize = in.U32();
    r.UnpackedSize = in.U32();
    r.NameLength = in.U16();
    r.ExtraLength = in.U16();
    r.CommentLength = in.U16();
    r.DiskNumberStart = in.U16();
    r.InternalAttributes = in.U16();
    r.ExternalAttributes = in.U32();
    r.HeaderOffset = in.U32();
    return in.Ok();
}

bool ReadRecord(ByteReader& in, EndOfCentralDir& r) {
    r.Signature = in.U32();
    r.DiskNumber = in.U16();
    r.CentralDirDisk = in.U16();
    r.EntriesOnDisk = in.U16();
    r.TotalEntries = in.U16();
    r.CentralDirSize = in.U32();
    r.CentralDirOffset = in.U32();
    r.CommentLength = in.U16();
    return in.Ok();
}

bool ReadRecord(ByteReader& in, Zip64EndOfCentralDir& r) {
    r.Signature = in.U32();
    r.RecordSize = in.U64();
    r.VersionMadeBy = in.U16();
    r.VersionNeeded = in.U16();
    r.DiskNumber = in.U32();
    r.CentralDirDisk = in.U32();
    r.EntriesOnDisk = in.U64();
    r.TotalEntries = in.U64();
    r.CentralDirSize = in.U64();
    r.CentralDirOffset = in.U64();
    return in.Ok();
}

bool ReadRecord(ByteReader& in, Zip64Locator& r) {
    r.Signature = in.U32();
    r.Zip64EndDisk = in.U32();
    r.Zip64EndOffset = in.U64();
    r.TotalDisks = in.U32();
    return in.Ok();
}

namespace {

std::uint16_t u16At(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

// The view points into the field's own bytes, so it holds only until the field is changed or
// destroyed.
ExtraBlockView ExtraField::Iterator::operator*() const {
    return {u16At(at_), std::span<const std::uint8_t>(at_ + 4, u16At(at_ + 2))};
}

ExtraField::Iterator& ExtraField::Iterator::operator++() {
    // Four bytes of tag and length, then the data: a block with 5 bytes of data is 9 long.
    at_ += 4 + u16At(at_ + 2);
    return *this;
}

ExtraField::Iterator ExtraField::Iterator::operator++(int) {
    const Iterator before = *this;
    ++*this;
    return before;
}

ExtraField::ExtraField(std::initializer_list<ExtraBlock> blocks) {
    for (const ExtraBlock& block : blocks)
        Append(block);
}

void ExtraField::Append(std::uint16_t tag, std::span<const std::uint8_t> data) {
    ByteWriter w(bytes_);
    WriteExtraBlock(w, tag, data);
}

void ExtraField::Append(const ExtraField& other) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
}

// Every block with the tag gets the new data and keeps its place; without such a block nothing is
// added. The copy is built aside because the new data may differ in length.
void ExtraField::Replace(std::uint16_t tag, std::span<const std::uint8_t> data) {
    ExtraField result;
    for (const ExtraBlockView block : *this)
        result.Append(block.Tag, block.Tag == tag ? data : block.Data);
    *this = std::move(result);
}

// Without every, only the first block with the tag goes and later ones stay.
void ExtraField::Remove(std::uint16_t tag, bool every) {
    ExtraField result;
    bool removed = false;
    for (const ExtraBlockView block : *this) {
        if (block.Tag == tag && (every || !removed)) {
            removed = true;
            continue;
        }
        result.Append(block.Tag, block.Data);
    }
    *this = std::move(result);
}

ExtraField ExtraField::Read(const std::uint8_t* data, std::size_t size) {
    // Each block: its tag, its length, then as much of its data as the field holds.
    std::size_t pos = 0;
    std::size_t kept = 0;
    // Fewer than four bytes left cannot hold a tag and a length, so such a tail is dropped.
    while (size - pos >= 4) {
        kept = std::min<std::size_t>(u16At(data + pos + 2), size - pos - 4);
        pos += 4 + kept;
    }
    ExtraField field;
    field.bytes_.assign(data, data + pos);
    // A last block cut short says how much of it is there.
    if (pos > 0) {
        // In 10 bytes whose only block claims 20 bytes of data, 6 are there: kept is 6, pos is 10,
        // and bytes 2 and 3 are rewritten to say 6. For a whole block this writes the length it
        // already had.
        field.bytes_[pos - kept - 2] = static_cast<std::uint8_t>(kept);
        field.bytes_[pos - kept - 1] = static_cast<std::uint8_t>(kept >> 8);
    }
    return field;
}

DosDateTime ToDosDateTime(std::time_t moment) {
    std::tm t{};
    localtime_r(&moment, &t);
    // The DOS calendar starts in 1980; earlier moments clamp to its first day.
    if (t.tm_year < 80)
        return {0, static_cast<std::uint16_t>((1 << 5) | 1)};
    DosDateTime dos;
    // Five bits of hours, six of minutes and five of seconds halved, so an odd second is lost:
    // 13:45:31 becomes 28079, which reads back as 13:45:30.
    dos.Time = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    // Seven bits hold the years since 1980, so years after 2107 become 2107 with month and day
    // unchanged. 15 March 2024 gives 44, 3 and 15, packed as 22639.
    dos.Date = static_cast<std::uint16_t>((std::min(t.tm_year - 80, 127)) << 9 |
                                          (t.tm_mon + 1) << 5 | t.tm_mday);
    return dos;
}

namespace {

std::time_t localMoment(DosDateTime dos) {
    std::tm t{};
    t.tm_year = (dos.Date >> 9) + 80;
    t.tm_mon = ((dos.Date >> 5) & 0x0F) - 1;
    t.tm_mday = dos.Date & 0x1F;
    t.tm_hour = dos.Time >> 11;
    t.tm_min = (dos.Time >> 5) & 0x3F;
    t.tm_sec = (dos.Time & 0x1F) * 2;
    // Lets mktime find out whether summer time applied; a DOS time does not say.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

std::time_t FromDosDateTime(DosDateTime dos) {
    // mktime reads the zone file's status on every call, a cost per extracted file. The
    // start of the last hour asked for is kept: a moment in it is that start plus minutes
    // and seconds, taken when the clock agrees (not across a change of offset).
    thread_local std::uint32_t keptHour = 0xFFFFFFFF;
    thread_local std::time_t keptStart = 0;
    // Date and hour take 21 bits, so the starting value of keptHour matches no hour. Both kept
    // values belong to the thread, so no lock is needed.
    const std::uint32_t hour = std::uint32_t(dos.Date) << 5 | dos.Time >> 11;
    if (hour != keptHour) {
        // The mask keeps the hour's five bits and clears minutes and seconds.
        keptStart = localMoment({static_cast<std::uint16_t>(dos.Time & 0xF800), dos.Date});
        keptHour = hour;
    }
    const std::time_t moment = keptStart + ((dos.Time >> 5) & 0x3F) * 60 + (dos.Time & 0x1F) * 2;
    // Converting back also catches fields out of range: a seconds field of 31 means 62 seconds,
    // which rolls into the next minute, differs from dos and is left to mktime.
    const DosDateTime check = ToDosDateTime(moment);
    return check.Time == dos.Time && check.Date == dos.Date ? moment : localMoment(dos);
}

namespace {

// NTFS: 4 reserved bytes, then attributes of tag and size; tag 1 holds the modification,
// access and creation times as FILETIME, 100 ns since 1601-01-01 UTC.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000ll;
constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;

// Gives the first modification time found, or nothing when the block ends before one.
std::optional<timespec> ntfsModTime(const ExtraBlockView& block) {
    ByteReader in(block.Data.data(), block.Data.size());
    in.U32();
    while (in.Remaining() >= 4) {
        const std::uint16_t tag = in.U16();
        const std::uint16_t size = in.U16();
        if (tag == 1 && size >= 8 && in.Remaining() >= 8) {
            const std::uint64_t filetime = in.U64();
            // A larger value would turn negative in the signed arithmetic below.
            if (filetime > std::uint64_t(INT64_MAX))
                return std::nullopt;
            // Times before 1970 are negative: seconds round down, the ticks stay positive.
            const std::int64_t since = std::int64_t(filetime) - kUnixEpochAsFileTime;
            std::int64_t seconds = since / kFileTimeTicksPerSecond;
            std::int64_t ticks = since % kFileTimeTicksPerSecond;
            // Division rounds toward zero: one tick before 1970 gives 0 seconds and -1 ticks,
            // which becomes -1 seconds and 9999999 ticks, or 999999900 ns.
            if (ticks < 0) {
                --seconds;
                ticks += kFileTimeTicksPerSecond;
            }
            return timespec{static_cast<std::time_t>(seconds), static_cast<long>(ticks) * 100};
        }
        in.Skip(size);
    }
    return std::nullopt;
}

ExtraBlock ntfsBlock(timespec modified) {
    const std::int64_t filetime = kUnixEpochAsFileTime +
                                  std::int64_t(modified.tv_sec) * kFileTimeTicksPerSecond +
                                  modified.tv_nsec / 100;
    ExtraBlock block{kNtfsExtraTag, {}};
    ByteWriter w(block.Data);
    w.U32(0);
    w.U16(1);
    // Three times of 8 bytes each. A moment before 1601 would be negative and is written as 0.
    w.U16(24);
    // Access and creation times are not kept; the modification time stands in for both.
    for (int i = 0; i < 3; ++i)
        w.U64(static_cast<std::uint64_t>(std::max<std::int64_t>(filetime, 0)));
    return block;
}

// Extended timestamp: a flags byte, then, with bit 0, the modification time as signed
// 32-bit seconds since 1970 UTC.
std::optional<timespec> extendedModTime(const ExtraBlockView& block) {
    // The size is tested first, so an empty block is not indexed.
    if (block.Data.size() < 5 || !(block.Data[0] & 1))
        return std::nullopt;
    ByteReader in(block.Data.data() + 1, 4);
    // Going through the signed type keeps times before 1970: FFFFFFFF is -1, the last second of
    // 1969.
    return timespec{static_cast<std::time_t>(static_cast<std::int32_t>(in.U32())), 0};
}

} // namespace

ExtraField MakeTimeBlocks(timespec modified) {
    ExtraField blocks;
    // A time that does not fit signed 32-bit seconds, as from 2038 on, gets the NTFS block alone.
    // That block also keeps the fraction of a second, down to 100 ns.
    if (modified.tv_sec >= INT32_MIN && modified.tv_sec <= INT32_MAX) {
        ExtraBlock extended{kExtendedTimeExtraTag, {}};
        ByteWriter w(extended.Data);
        const std::uint8_t modifiedFollows = 1;
        w.Bytes(&modifiedFollows, 1);
        w.U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(modified.tv_sec)));
        blocks.Append(extended);
    }
    blocks.Append(ntfsBlock(modified));
    return blocks;
}

// An NTFS time wins wherever it stands in the field, as it is finer than whole seconds. The first
// extended time that can be read is held until the walk ends and used only when no NTFS block gave
// one.
std::optional<timespec> ExtraModTime(const ExtraField& extra) {
    std::optional<timespec> extended;
    for (const ExtraBlockView block : extra) {
        if (block.Tag == kNtfsExtraTag)
            if (const std::optional<timespec> ntfs = ntfsModTime(block))
                return ntfs;
        if (block.Tag == kExtendedTimeExtraTag && !extended)
            extended = extendedModTime(block);
    }
    return extended;
}

} // namespace vst
