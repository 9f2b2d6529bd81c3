#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vst {

// The fixed records of the ZIP format, little-endian, as APPNOTE lays them out.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralRecordSignature = 0x02014B50;
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralRecordSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64LocalExtraSize = 20; // tag, size, two 8-byte sizes

constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint16_t kSaturated16 = 0xFFFF;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;

constexpr std::uint16_t kVersionDefault = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kHostUnix = 3;

// General purpose flag bits.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagFolder = 0x0002;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

struct LocalHeader {
    std::uint32_t Signature = kLocalHeaderSignature;
    std::uint16_t VersionNeeded = 0;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint16_t ModTime = 0;
    std::uint16_t ModDate = 0;
    std::uint32_t Crc32 = 0;
    std::uint32_t PackedSize = 0;
    std::uint32_t UnpackedSize = 0;
    std::uint16_t NameLength = 0;
    std::uint16_t ExtraLength = 0;
};

struct CentralRecord {
    std::uint32_t Signature = kCentralRecordSignature;
    std::uint16_t VersionMadeBy = 0;
    std::uint16_t VersionNeeded = 0;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint16_t ModTime = 0;
    std::uint16_t ModDate = 0;
    std::uint32_t Crc32 = 0;
    std::uint32_t PackedSize = 0;
    std::uint32_t UnpackedSize = 0;
    std::uint16_t NameLength = 0;
    std::uint16_t ExtraLength = 0;
    std::uint16_t CommentLength = 0;
    std::uint16_t DiskNumberStart = 0;
    std::uint16_t InternalAttributes = 0;
    std::uint32_t ExternalAttributes = 0;
    std::uint32_t HeaderOffset = 0;
};

struct EndOfCentralDir {
    std::uint32_t Signature = kEndRecordSignature;
    std::uint16_t DiskNumber = 0;
    std::uint16_t CentralDirDisk = 0;
    std::uint16_t EntriesOnDisk = 0;
    std::uint16_t TotalEntries = 0;
    std::uint32_t CentralDirSize = 0;
    std::uint32_t CentralDirOffset = 0;
    std::uint16_t CommentLength = 0;
};

struct Zip64EndOfCentralDir {
    std::uint32_t Signature = kZip64EndRecordSignature;
    std::uint64_t RecordSize = kZip64EndRecordSize - 12;
    std::uint16_t VersionMadeBy = kVersionZip64;
    std::uint16_t VersionNeeded = kVersionZip64;
    std::uint32_t DiskNumber = 0;
    std::uint32_t CentralDirDisk = 0;
    std::uint64_t EntriesOnDisk = 0;
    std::uint64_t TotalEntries = 0;
    std::uint64_t CentralDirSize = 0;
    std::uint64_t CentralDirOffset = 0;
};

struct Zip64Locator {
    std::uint32_t Signature = kZip64LocatorSignature;
    std::uint32_t Zip64EndDisk = 0;
    std::uint64_t Zip64EndOffset = 0;
    std::uint32_t TotalDisks = 1;
};

struct ExtraBlock {
    std::uint16_t Tag = 0;
    std::vector<std::uint8_t> Data;
};

// One block of an ExtraField, its data seen where the field keeps it.
struct ExtraBlockView {
    std::uint16_t Tag = 0;
    std::span<const std::uint8_t> Data;
};

// An extra field: its blocks one after another in one buffer as the records store them
// (tag, length, data). An entry's blocks then cost one allocation, not one per block,
// which shows when a directory of 100,000 entries is read.
class ExtraField {
public:
    class Iterator {
    public:
        using value_type = ExtraBlockView;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        explicit Iterator(const std::uint8_t* at) : at_(at) {}
        ExtraBlockView operator*() const;
        Iterator& operator++();
        Iterator operator++(int);
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        const std::uint8_t* at_ = nullptr;
    };

    ExtraField() = default;
    ExtraField(std::initializer_list<ExtraBlock> blocks);
    // The blocks of a stored extra field; a block that runs past the end keeps what is
    // there, and its length then says so.
    static ExtraField Read(const std::uint8_t* data, std::size_t size);

    Iterator begin() const { return Iterator(bytes_.data()); }
    Iterator end() const { return Iterator(bytes_.data() + bytes_.size()); }
    bool Empty() const { return bytes_.empty(); }
    // The field as a record stores it.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

    void Append(std::uint16_t tag, std::span<const std::uint8_t> data);
    void Append(const ExtraBlock& block) { Append(block.Tag, block.Data); }
    void Append(const ExtraField& other);
    // Each block with tag gets data in its place, order kept.
    void Replace(std::uint16_t tag, std::span<const std::uint8_t> data);
    // Removes the first block with tag (all of them with every).
    void Remove(std::uint16_t tag, bool every = true);
    void Clear() { bytes_.clear(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Appends little-endian values to a byte buffer.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void Bytes(const void* data, std::size_t size);

private:
    std::vector<std::uint8_t>& out_;
};

// Reads little-endian values; reading past the end yields zeros and clears ok().
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    void Skip(std::size_t count);
    bool Ok() const { return ok_; }
    std::size_t Remaining() const { return size_ - pos_; }

private:
    std::uint64_t Take(std::size_t width);
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

void WriteRecord(ByteWriter& out, const LocalHeader& h);
void WriteRecord(ByteWriter& out, const CentralRecord& r);
void WriteRecord(ByteWriter& out, const EndOfCentralDir& r);
void WriteRecord(ByteWriter& out, const Zip64EndOfCentralDir& r);
void WriteRecord(ByteWriter& out, const Zip64Locator& r);
void WriteExtraBlock(ByteWriter& out, std::uint16_t tag, std::span<const std::uint8_t> data);

// The local header that repeats a central record: version needed, flags, method, time,
// date, CRC-32, sizes and lengths as the record holds them; callers set what differs
// (sizes not known yet or kept in a Zip64 field, the local extra field's length).
LocalHeader LocalHeaderOf(const CentralRecord& r);
// The central record a local header stands for when no directory gives one: its fields,
// its version needed also as version made by; attributes, comment and offset left to the
// caller.
CentralRecord CentralRecordOf(const LocalHeader& h);

// Each reads one record from the start of the buffer; false when it is too short.
bool ReadRecord(ByteReader& in, LocalHeader& h);
bool ReadRecord(ByteReader& in, CentralRecord& r);
bool ReadRecord(ByteReader& in, EndOfCentralDir& r);
bool ReadRecord(ByteReader& in, Zip64EndOfCentralDir& r);
bool ReadRecord(ByteReader& in, Zip64Locator& r);

// MS-DOS date and time of a moment, in local time.
struct DosDateTime {
    std::uint16_t Time = 0;
    std::uint16_t Date = 0;
};
DosDateTime ToDosDateTime(std::time_t moment);
std::time_t FromDosDateTime(DosDateTime dos);

constexpr std::uint16_t kNtfsExtraTag = 0x000A;
constexpr std::uint16_t kExtendedTimeExtraTag = 0x5455;

// The modification time the extra fields of a central record give, in UTC: the NTFS
// field's (to 100 ns) when it has one, else the extended timestamp's (to the second);
// nullopt when neither does.
std::optional<timespec> ExtraModTime(const ExtraField& extra);

// The fields that carry a modification time beyond the DOS time's two seconds: the
// extended timestamp (whole seconds, read by every ZIP tool; left out for a time past
// its 32 bits) and the NTFS field (100 ns).
ExtraField MakeTimeBlocks(timespec modified);

} // namespace vst
