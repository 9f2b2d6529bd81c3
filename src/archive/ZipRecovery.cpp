#include "ZipRecovery.h"

#include "ZipDirReader.h"
#include "ZipException.h"
#include "ZipNames.h"

#include <algorithm>
#include <cstring>

namespace vst {
namespace {

constexpr std::size_t kWindowSize = 65535;
constexpr std::uint16_t kMaxScannedName = 260;
constexpr std::size_t kZip64DescriptorSize = 24; // signature, CRC-32, two 8-byte sizes
constexpr std::size_t kDescriptorSize = 16;      // signature, CRC-32, two 4-byte sizes

TDirItem entryFromLocalHeader(Stream& file, const LocalHeader& h, std::uint64_t offset) {
    TDirItem item;
    item.Record = CentralRecordOf(h);
    CentralRecord& r = item.Record;
    r.HeaderOffset = static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, kSaturated32));
    item.UnpackedSize64 = h.UnpackedSize;
    item.PackedSize64 = h.PackedSize;
    item.HeaderOffset64 = offset;
    if (offset >= kSaturated32)
        item.NeedsZip64 = true;

    std::vector<std::uint8_t> tail(std::size_t(h.NameLength) + h.ExtraLength);
    file.Seek(offset + kLocalHeaderSize);
    const std::size_t got = file.ReadFully(tail.data(), tail.size());
    // A name the file ends inside keeps what is there, so the entry can be named.
    const std::size_t nameBytes = std::min<std::size_t>(got, h.NameLength);
    const std::string raw(reinterpret_cast<const char*>(tail.data()), nameBytes);
    item.ExtraBlocks = ExtraField::Read(tail.data() + nameBytes, got - nameBytes);
    item.StoredName = DecodeStoredName(raw, r.Flags, item.ExtraBlocks);
    ApplyZip64Block(item);
    // A zero-length file is still a file: only a folder's name ends with "/".
    const bool folder = item.UnpackedSize() == 0 && !(h.Flags & kFlagDataDescriptor) &&
                        !item.StoredName.empty() && item.StoredName.back() == '/';
    r.ExternalAttributes = folder ? faAttr::Directory : faAttr::Archive;
    return item;
}

// The descriptor of the entry whose data starts at dataStart: the first one whose
// compressed size is the distance to it (a signature inside the data is passed over).
// Entries with a Zip64 extra have 8-byte sizes in their descriptor. False: none found.
bool readDescriptor(Stream& file, TDirItem& item, std::uint64_t dataStart) {
    SignatureScanner scanner(file, kDataDescriptorSignature, dataStart, file.Size());
    while (const std::optional<std::uint64_t> at = scanner.Next()) {
        std::uint8_t raw[kZip64DescriptorSize];
        file.Seek(*at);
        ByteReader in(raw, file.ReadFully(raw, sizeof raw));
        in.U32();
        const std::uint32_t crc = in.U32();
        const bool wide = item.NeedsZip64;
        const std::uint64_t packed = wide ? in.U64() : in.U32();
        const std::uint64_t unpacked = wide ? in.U64() : in.U32();
        const std::uint64_t distance = *at - dataStart;
        if (!in.Ok() || packed != (wide ? distance : distance & kSaturated32))
            continue;
        item.Record.Crc32 = crc;
        item.SetPackedSize(distance);
        item.SetUnpackedSize(unpacked);
        return true;
    }
    return false;
}

// Whether the file ends inside a local header that starts at or after from: its first
// bytes are there (at least one byte of the signature), but not the whole fixed part.
// Past the start of a central directory the bytes are the directory's, cut or not.
std::optional<std::uint64_t> cutHeader(Stream& file, std::uint64_t from, std::uint64_t size) {
    if (size <= from || SignatureScanner(file, kCentralRecordSignature, from, size).Next())
        return std::nullopt;
    const std::uint64_t tail = std::min<std::uint64_t>(size - from, kLocalHeaderSize - 1);
    std::uint8_t raw[kLocalHeaderSize];
    file.Seek(size - tail);
    const std::size_t got = file.ReadFully(raw, static_cast<std::size_t>(tail));
    std::uint8_t signature[4];
    for (int i = 0; i < 4; ++i)
        signature[i] = static_cast<std::uint8_t>(kLocalHeaderSignature >> (8 * i));
    for (std::size_t at = 0; at < got; ++at) {
        const std::size_t compared = std::min<std::size_t>(4, got - at);
        if (std::memcmp(raw + at, signature, compared) == 0)
            return size - tail + at;
    }
    return std::nullopt;
}

// What the file holds of an entry it ends inside: the entry is read as far as it goes.
void markTruncated(TDirItem& item, std::uint64_t dataStart, std::uint64_t fileSize) {
    item.Truncated = true;
    item.SetPackedSize(dataStart < fileSize ? fileSize - dataStart : 0);
}

} // namespace

SignatureScanner::SignatureScanner(Stream& file, std::uint32_t signature, std::uint64_t from,
                                   std::uint64_t end)
    : file_(file), next_(from), end_(end) {
    for (int i = 0; i < 4; ++i)
        signature_[i] = static_cast<std::uint8_t>(signature >> (8 * i));
}

bool SignatureScanner::Fill(std::uint64_t at) {
    const std::uint64_t want = std::min<std::uint64_t>(kWindowSize, end_ - at);
    window_.resize(static_cast<std::size_t>(want));
    file_.Seek(at);
    window_.resize(file_.ReadFully(window_.data(), window_.size()));
    windowStart_ = at;
    return window_.size() >= 4;
}

std::optional<std::uint64_t> SignatureScanner::Next() {
    while (next_ + 4 <= end_) {
        const bool inWindow = next_ >= windowStart_ && next_ + 4 <= windowStart_ + window_.size();
        if (!inWindow && !Fill(next_))
            return std::nullopt;
        const std::uint8_t* base = window_.data();
        const std::size_t from = static_cast<std::size_t>(next_ - windowStart_);
        const std::size_t last = window_.size() - 4; // the last start a whole signature fits
        const std::uint8_t* p = base + from;
        while (p <= base + last) {
            p = static_cast<const std::uint8_t*>(
                std::memchr(p, signature_[0], last - (p - base) + 1));
            if (!p)
                break;
            if (std::memcmp(p, signature_, 4) == 0) {
                const std::uint64_t hit = windowStart_ + static_cast<std::uint64_t>(p - base);
                next_ = hit + 4;
                return hit;
            }
            ++p;
        }
        next_ = windowStart_ + last + 1;
    }
    return std::nullopt;
}

void ScanLocalHeaders(Stream& file, TZipDirManager& dir) {
    dir.Reset();
    const std::uint64_t size = file.Size();
    SignatureScanner scanner(file, kLocalHeaderSignature, 0, size);
    std::vector<TDirItem> items;
    bool found = false;
    std::uint64_t dataEnd = 0; // where the data of the entries found so far ends
    while (const std::optional<std::uint64_t> offset = scanner.Next()) {
        if (size - *offset < kLocalHeaderSize)
            break;
        found = true;
        std::uint8_t raw[kLocalHeaderSize];
        file.Seek(*offset);
        ByteReader in(raw, file.ReadFully(raw, sizeof raw));
        LocalHeader h;
        if (!ReadRecord(in, h) || h.NameLength > kMaxScannedName)
            continue;
        TDirItem item = entryFromLocalHeader(file, h, *offset);
        const std::uint64_t dataStart =
            *offset + kLocalHeaderSize + std::uint64_t(h.NameLength) + h.ExtraLength;
        // A cut archive keeps its last entry: named, read as far as it goes, and failed.
        const bool described =
            (h.Flags & kFlagDataDescriptor) && readDescriptor(file, item, dataStart);
        if (dataStart > size || (h.Flags & kFlagDataDescriptor && !described) ||
            item.PackedSize() > size - dataStart)
            markTruncated(item, dataStart, size);
        const std::uint64_t descriptor = !described        ? 0
                                         : item.NeedsZip64 ? kZip64DescriptorSize
                                                           : kDescriptorSize;
        dataEnd = std::max(dataEnd, std::min(size, dataStart + item.PackedSize() + descriptor));
        items.push_back(std::move(item));
    }
    if (!found)
        throw EZipException(ZipError::NoEntryFound);
    // A header cut short inside another entry's data is only bytes of that data.
    dir.CutHeaderAt = cutHeader(file, dataEnd, size);
    dir.Items.Assign(std::move(items));
    dir.DirectoryStart = size;
    dir.Recovered = true;
}

} // namespace vst
