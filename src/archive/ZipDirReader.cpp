#include "ZipDirReader.h"

#include "ZipException.h"
#include "ZipLargePages.h"
#include "ZipNames.h"
#include "ZipPaths.h"
#include "ZipRecovery.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vst {
namespace {

constexpr std::size_t kEndSearchSize = 65600;

struct EndLocation {
    std::uint64_t Offset = 0;
    EndOfCentralDir Record;
    std::size_t CommentLength = 0; // what the file holds of the comment
};

// The Zip64 end record ends where the locator starts; one that is not where the locator
// says is looked for backwards from there, as far as the end record is searched for.
struct Zip64Location {
    std::uint64_t Offset = 0;
    Zip64EndOfCentralDir Record;
};

std::optional<Zip64Location> findZip64EndRecord(Stream& file, std::uint64_t recordedOffset,
                                                std::uint64_t locatorOffset) {
    const auto readAt = [&file](std::uint64_t offset) -> std::optional<Zip64Location> {
        std::uint8_t rec[kZip64EndRecordSize];
        file.Seek(offset);
        ByteReader in(rec, file.ReadFully(rec, sizeof rec));
        Zip64EndOfCentralDir z;
        if (!ReadRecord(in, z) || z.Signature != kZip64EndRecordSignature)
            return std::nullopt;
        return Zip64Location{offset, z};
    };
    if (recordedOffset < locatorOffset)
        if (auto z = readAt(recordedOffset))
            return z;
    if (locatorOffset < kZip64EndRecordSize)
        return std::nullopt;
    const std::uint64_t lowest =
        locatorOffset - std::min<std::uint64_t>(locatorOffset, kEndSearchSize);
    for (std::uint64_t at = locatorOffset - kZip64EndRecordSize + 1; at-- > lowest;) {
        const auto z = readAt(at);
        if (z && z->Record.RecordSize + 12 == locatorOffset - at)
            return z;
    }
    return std::nullopt;
}

// How well an end record fits the file around it, best last. An archive's own end record
// has a comment that reaches exactly to the end of the file and describes a directory
// that ends where the record starts: at its stored offset, or measured back from the
// record when data put in front of the archive moved it. An end record of an archive
// stored in another's comment only fits measured back. A comment that reaches the end
// outranks a directory that fits behind bytes after the record, so that a damaged
// directory is still found damaged rather than replaced by one of an archive inside.
enum class EndFit { None, MeasuredBack, AtStoredOffset, CommentOnly, ExactMeasuredBack, Exact };

bool startsWithSignature(Stream& file, std::uint64_t offset, std::uint32_t signature) {
    std::uint8_t raw[4];
    file.Seek(offset);
    ByteReader in(raw, file.ReadFully(raw, sizeof raw));
    return in.U32() == signature && in.Ok();
}

EndFit fitOf(Stream& file, const EndOfCentralDir& record, std::uint64_t position,
             bool exactComment) {
    const bool atStoredOffset =
        std::uint64_t(record.CentralDirOffset) + record.CentralDirSize == position;
    const bool zip64 =
        position >= kZip64LocatorSize &&
        startsWithSignature(file, position - kZip64LocatorSize, kZip64LocatorSignature);
    const bool measuredBack =
        zip64 || (record.CentralDirSize == 0
                      ? record.TotalEntries == 0
                      : record.CentralDirSize <= position &&
                            startsWithSignature(file, position - record.CentralDirSize,
                                                kCentralRecordSignature));
    if (exactComment)
        return atStoredOffset ? EndFit::Exact
               : measuredBack ? EndFit::ExactMeasuredBack
                              : EndFit::CommentOnly;
    return atStoredOffset ? EndFit::AtStoredOffset
           : measuredBack ? EndFit::MeasuredBack
                          : EndFit::None;
}

bool holdsLocalHeader(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    static const std::uint8_t signature[] = {'P', 'K', 3, 4};
    return std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                       std::begin(signature), std::end(signature)) != bytes.end();
}

// The best fitting end record of the last 65600 bytes, the last one of equal fit. A record
// whose comment runs past the end of the file keeps the part that is there; one with
// bytes after its comment ends before them.
bool findEndRecord(Stream& file, EndLocation& found) {
    const std::uint64_t size = file.Size();
    const std::uint64_t from = size - std::min<std::uint64_t>(size, kEndSearchSize);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
    file.Seek(from);
    tail.resize(file.ReadFully(tail.data(), tail.size()));
    EndFit best = EndFit::None;
    for (std::size_t i = tail.size() >= kEndRecordSize ? tail.size() - kEndRecordSize + 1 : 0;
         i-- > 0;) {
        ByteReader in(tail.data() + i, tail.size() - i);
        EndOfCentralDir record;
        if (!ReadRecord(in, record) || record.Signature != kEndRecordSignature)
            continue;
        const std::size_t after = tail.size() - i - kEndRecordSize;
        EndFit fit = fitOf(file, record, from + i, record.CommentLength == after);
        // Measured back behind bytes after it, the record may be one of an archive stored
        // in another whose entries follow: only padding may follow it.
        if (fit == EndFit::MeasuredBack && holdsLocalHeader(tail, i + kEndRecordSize))
            fit = EndFit::None;
        if (fit <= best)
            continue;
        best = fit;
        found = {from + i, record, std::min<std::size_t>(record.CommentLength, after)};
        if (fit == EndFit::Exact)
            break;
    }
    return best != EndFit::None;
}

// Where the central directory lies and how many entries it holds.
struct DirectoryRange {
    std::uint64_t End = 0;
    std::uint64_t Start = 0;
    std::uint64_t Size = 0;
    std::uint64_t Count = 0;
    // A full 16-bit count without Zip64 records may have wrapped: the directory counts
    // only when its records fill it exactly.
    bool CountTrusted = true;
};

enum class EndState { Missing, Found };

// The end records: the comment, the Zip64 records behind a locator, and the range of the
// directory measured back from the end record (its stored offset is not used, so data put
// in front of the archive does not disturb reading).
EndState readEndRecords(Stream& file, TZipDirManager& dir, DirectoryRange& range) {
    EndLocation end;
    if (!findEndRecord(file, end))
        return EndState::Missing;
    dir.EndRecord = end.Record;
    std::string comment(end.CommentLength, '\0');
    file.Seek(end.Offset + kEndRecordSize);
    file.ReadFully(comment.data(), comment.size());
    dir.ArchiveComment = comment;
    dir.DataAhead = end.Offset;

    std::uint64_t dirEnd = end.Offset;
    range.Size = end.Record.CentralDirSize;
    range.Count = end.Record.TotalEntries;
    if (end.Offset > kZip64LocatorSize) {
        std::uint8_t raw[kZip64LocatorSize];
        file.Seek(end.Offset - kZip64LocatorSize);
        ByteReader in(raw, file.ReadFully(raw, sizeof raw));
        Zip64Locator locator;
        if (ReadRecord(in, locator) && locator.Signature == kZip64LocatorSignature) {
            const std::uint64_t locatorOffset = end.Offset - kZip64LocatorSize;
            const std::optional<Zip64Location> z =
                findZip64EndRecord(file, locator.Zip64EndOffset, locatorOffset);
            // Bytes of a name or comment that look like a locator do not make a Zip64
            // archive of one whose end record needs none.
            const EndOfCentralDir& e = end.Record;
            const bool needsZip64 = e.TotalEntries == kSaturated16 ||
                                    e.CentralDirSize == kSaturated32 ||
                                    e.CentralDirOffset == kSaturated32;
            if (!z && needsZip64)
                throw EZipException(ZipError::Zip64EndRecordMissing);
            if (z) {
                dir.Zip64EndRecord = z->Record;
                dirEnd = z->Offset;
                range.Size = z->Record.CentralDirSize;
                range.Count = z->Record.TotalEntries;
            }
        }
    }
    range.CountTrusted = dir.Zip64EndRecord || range.Count != kSaturated16;
    range.End = dirEnd;
    range.Start = dirEnd - std::min(dirEnd, range.Size);
    return EndState::Found;
}

// Raises ArchiveDamaged when a record is cut short, runs past the directory or does not
// start with the central record signature (a directory overwritten with other bytes).
void readEntries(Stream& file, TZipDirManager& dir, const DirectoryRange& range) {
    if (range.Size > range.End || range.End > file.Size())
        throw EZipException(ZipError::ArchiveDamaged);
    ScratchBytes bytes;
    GrowBuffer(bytes, static_cast<std::size_t>(range.Size));
    file.Seek(range.Start);
    if (file.ReadFully(bytes.data(), bytes.size()) != bytes.size())
        throw EZipException(ZipError::ArchiveDamaged);
    std::size_t pos = 0;
    std::vector<TDirItem> items;
    // Room for every record the bytes can hold, whatever the count claims: growing a
    // vector of 100,000 entries moves them again and again.
    items.reserve(std::min<std::uint64_t>(range.Count, bytes.size() / kCentralRecordSize));
    // Hundreds of bytes each, written once: tens of MiB for 100,000 entries.
    AdviseLargePages(items.data(), items.capacity() * sizeof(TDirItem));
    // Records past a count that is too low are still entries: none may vanish unseen.
    const auto morePresent = [&] {
        ByteReader peek(bytes.data() + pos, bytes.size() - pos);
        return peek.U32() == kCentralRecordSignature && peek.Ok();
    };
    for (std::uint64_t n = 0; n < range.Count || (pos < bytes.size() && morePresent()); ++n) {
        // Made in place: a 280-byte entry moved 100,000 times shows in the time to open.
        TDirItem& item = items.emplace_back();
        ByteReader rec(bytes.data() + pos, bytes.size() - pos);
        if (!ReadRecord(rec, item.Record) || item.Record.Signature != kCentralRecordSignature)
            throw EZipException(ZipError::ArchiveDamaged);
        pos += kCentralRecordSize;
        CentralRecord& r = item.Record;
        if (bytes.size() - pos < std::size_t(r.NameLength) + r.ExtraLength + r.CommentLength)
            throw EZipException(ZipError::ArchiveDamaged);
        const auto* p = reinterpret_cast<const char*>(bytes.data() + pos);
        item.ExtraBlocks = ExtraField::Read(bytes.data() + pos + r.NameLength, r.ExtraLength);
        item.StoredName =
            DecodeStoredName(std::string_view(p, r.NameLength), r.Flags, item.ExtraBlocks);
        item.Comment.assign(p + r.NameLength + r.ExtraLength, r.CommentLength);
        pos += std::size_t(r.NameLength) + r.ExtraLength + r.CommentLength;
        item.UnpackedSize64 = r.UnpackedSize;
        item.PackedSize64 = r.PackedSize;
        item.HeaderOffset64 = r.HeaderOffset;
        ApplyZip64Block(item);
    }
    if (!range.CountTrusted && pos != bytes.size())
        throw EZipException(ZipError::ArchiveDamaged);
    if (items.size() != range.Count)
        dir.Recovered = true;
    dir.Items.Assign(std::move(items));
    dir.DirectoryStart = range.Start;
}

// A local field agrees with the central value it repeats; data descriptors and Zip64
// leave the local sizes and CRC-32 zero or saturated.
bool agrees(std::uint32_t local, std::uint64_t central, bool descriptor) {
    return local == central || local == kSaturated32 || (descriptor && local == 0);
}

bool isFirstEntryHeader(Stream& file, std::uint64_t offset, const TDirItem& first) {
    if (offset == 0)
        return true;
    std::uint8_t raw[kLocalHeaderSize];
    file.Seek(offset);
    ByteReader in(raw, file.ReadFully(raw, sizeof raw));
    LocalHeader h;
    if (!ReadRecord(in, h))
        return false;
    const bool descriptor = h.Flags & kFlagDataDescriptor;
    return agrees(h.Crc32, first.Record.Crc32, descriptor) &&
           agrees(h.PackedSize, first.PackedSize(), descriptor) &&
           agrees(h.UnpackedSize, first.UnpackedSize(), descriptor) &&
           h.Method == first.Record.Method && h.ModTime == first.Record.ModTime &&
           h.ModDate == first.Record.ModDate &&
           offset + kLocalHeaderSize + h.NameLength <= file.Size();
}

// Data ahead of the first entry (a stub, or bytes put in front of the archive): where the
// first entry's local header really is. When the recorded offsets fall short of it, they
// were written without the data ahead and every entry moves by its size.
void locateDataAhead(Stream& file, TZipDirManager& dir) {
    if (dir.Items.Count() == 0)
        return;
    const TDirItem& first = dir.Items[0];
    SignatureScanner scanner(file, kLocalHeaderSignature, first.HeaderOffset(), dir.DirectoryStart);
    dir.DataAhead = 0;
    while (const std::optional<std::uint64_t> offset = scanner.Next()) {
        if (isFirstEntryHeader(file, *offset, first)) {
            dir.DataAhead = *offset;
            break;
        }
    }
    const std::vector<TDirItem>& items = dir.Items.Items();
    const auto firstWithData = std::find_if(items.begin(), items.end(),
                                            [](const TDirItem& i) { return i.PackedSize() != 0; });
    if (firstWithData == items.end() || firstWithData->HeaderOffset() >= dir.DataAhead)
        return;
    for (std::size_t i = 0; i < dir.Items.Count(); ++i)
        dir.Items[i].SetHeaderOffset(dir.Items[i].HeaderOffset() + dir.DataAhead);
}

void checkPackedSizes(Stream& file, const TZipDirManager& dir) {
    std::uint64_t total = 0;
    for (const TDirItem& item : dir.Items.Items()) {
        total += item.PackedSize();
        if (total > file.Size())
            throw EZipException(ZipError::SizesPastEnd);
    }
}

} // namespace

void ApplyZip64Block(TDirItem& item) {
    for (const ExtraBlockView block : item.ExtraBlocks) {
        if (block.Tag != kZip64ExtraTag)
            continue;
        ByteReader in(block.Data.data(), block.Data.size());
        if (item.Record.UnpackedSize == kSaturated32)
            item.UnpackedSize64 = in.U64();
        if (item.Record.PackedSize == kSaturated32)
            item.PackedSize64 = in.U64();
        if (item.Record.HeaderOffset == kSaturated32)
            item.HeaderOffset64 = in.U64();
        if (item.Record.DiskNumberStart == kSaturated16)
            item.Zip64Disk = in.U32();
        item.NeedsZip64 = true;
        item.ExtraBlocks.Remove(kZip64ExtraTag, false);
        return;
    }
}

void ReadCentralDirectory(Stream& file, TZipDirManager& dir) {
    dir.Reset();
    DirectoryRange range;
    if (readEndRecords(file, dir, range) == EndState::Missing)
        throw EZipException(ZipError::ArchiveDamaged);
    readEntries(file, dir, range);
    locateDataAhead(file, dir);
}

void LoadDirectory(Stream& file, TZipDirManager& dir, bool recover) {
    dir.Reset();
    DirectoryRange range;
    bool read = false;
    if (readEndRecords(file, dir, range) == EndState::Found) {
        try {
            readEntries(file, dir, range);
            read = true;
        } catch (const EZipException&) {
            // A directory that does not hold what a full 16-bit count says is scanned
            // whatever the switch says.
            if (!recover && range.CountTrusted)
                throw;
        }
    } else if (!recover) {
        throw EZipException(ZipError::ArchiveDamaged);
    }
    if (!read)
        return ScanLocalHeaders(file, dir);
    if (!recover)
        checkPackedSizes(file, dir);
    locateDataAhead(file, dir);
}

void RequireEntryInThisPart(const TDirItem& item, const TZipDirManager& dir,
                            const std::string& archivePath) {
    const std::uint32_t entryPart = item.StartPart();
    if (entryPart == dir.LastPart())
        return;
    // Parts before the last are named after the archive: out.z01, out.z02, ...
    std::string stem = ExtractFileName(archivePath);
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.erase(dot);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".z%02u", entryPart + 1);
    throw EZipException(ZipError::EntryInOtherPart, stem + suffix);
}

bool HasEndRecord(Stream& file) {
    EndLocation end;
    return findEndRecord(file, end);
}

} // namespace vst
