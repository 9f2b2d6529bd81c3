#include "ZipEntryWriter.h"

#include "ZipArchiver.h"
#include "ZipContext.h"
#include "ZipEntryCipher.h"

#include <algorithm>
#include <cerrno>

namespace vst {

// The entry's data as chunks; none for a folder.
struct TZipEntryWriter::Source {
    std::unique_ptr<TStream> owned;
    std::unique_ptr<TEntryChunks> chunks;
    std::uint64_t size = 0;
};

// Where the entry's pieces sit in the archive and what the headers say.
struct TZipEntryWriter::Layout {
    std::uint64_t headerOffset = 0;
    TLocalHeader header;
    bool zip64Extra = false; // 20 bytes reserved after the name
    std::uint32_t crc = 0;
    std::uint64_t packed = 0;
    std::uint64_t done = 0;
};

namespace {

// An entry up to this size is written at once.
constexpr std::size_t kPendingBytes = 256u << 10;

// Deflate can grow incompressible data a little; an entry this close to 4 GiB gets its
// Zip64 extra reserved, since the local header cannot grow once the data follows it.
bool mayReachZip64(const TDirItem& item, std::uint64_t size) {
    const std::uint64_t framing =
        item.UsesAes() ? AesOverhead(kAesStrength256) : kEncryptionHeaderSize;
    const std::uint64_t worst =
        item.DataMethod() == kMethodStored ? size + framing : size + (size >> 9) + 65536;
    return worst >= kSaturated32;
}

// The local header repeats the central record's fields, as every reader expects.
std::uint16_t localExtraLength(const TDirItem& item, bool zip64Extra) {
    std::size_t length = zip64Extra ? kZip64LocalExtraSize : 0;
    for (const TExtraBlock& block : item.ExtraBlocks)
        length += 4 + block.Data.size();
    return static_cast<std::uint16_t>(length);
}

// The local header, the name, then the Zip64 sizes when reserved and the entry's fields.
std::vector<std::uint8_t> encodeLocalHeader(const TLocalHeader& header, const TDirItem& item,
                                            bool zip64Extra, std::uint64_t unpacked,
                                            std::uint64_t packed) {
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    WriteRecord(w, header);
    w.bytes(item.StoredName.data(), item.StoredName.size());
    if (zip64Extra) {
        w.u16(kZip64ExtraTag);
        w.u16(16);
        w.u64(unpacked);
        w.u64(packed);
    }
    for (const TExtraBlock& block : item.ExtraBlocks)
        WriteExtraBlock(w, block);
    return out;
}

std::uint16_t versionNeeded(const TDirItem& item, bool hugeSource) {
    if (item.UsesAes())
        return kVersionAes;
    return item.NeedsZip64 || hugeSource ? kVersionZip64 : kVersionDefault;
}

} // namespace

void RaiseArchiveWriteError(const TFileStream& archive, const std::string& fileName) {
    const int error = archive.WriteError();
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        throw EZipArchiveFull(fileName, error);
    throw EZipException(TZipError::WriteFailed);
}

std::string TZipEntryWriter::progressName(const TDirItem& item) const {
    return item.PendingOp == poAdd || item.PendingOp == poMove ? item.SourcePath : item.StoredName;
}

TZipEntryWriter::Source TZipEntryWriter::openSource(const TDirItem& item,
                                                    const TPreparedChunks& prepared) {
    Source source;
    if (prepared) {
        source.chunks = prepared();
        source.size = source.chunks->Size();
        return source;
    }
    TStream* stream = item.SourceStream.get();
    if (stream) {
        source.size = stream->Size() - std::min(stream->Size(), item.SourceStart);
        stream->Seek(item.SourceStart);
    } else if (item.IsFolder()) {
        return source;
    } else {
        source.owned = OpenSourceFile(item.SourcePath, item.IsSymlink());
        if (!source.owned)
            throw EZipException(TZipError::CannotOpenSource, item.SourcePath);
        stream = source.owned.get();
        source.size = stream->Size();
    }
    source.chunks = std::make_unique<TInlineChunks>(*stream, source.size, item.DataMethod(),
                                                    item.EntryMode, context_.Compressor);
    return source;
}

void TZipEntryWriter::writeAt(std::uint64_t position, const std::vector<std::uint8_t>& bytes) {
    TFileStream& archive = *context_.File;
    archive.Seek(position);
    if (archive.Write(bytes.data(), bytes.size()) != bytes.size())
        RaiseArchiveWriteError(archive, context_.Archiver.FileName);
}

void TZipEntryWriter::put(const std::uint8_t* data, std::size_t size) {
    if (pending_.size() + size > kPendingBytes)
        flush();
    if (size <= kPendingBytes) {
        pending_.insert(pending_.end(), data, data + size);
        return;
    }
    TFileStream& archive = *context_.File;
    archive.Seek(pendingAt_);
    if (archive.Write(data, size) != size)
        RaiseArchiveWriteError(archive, context_.Archiver.FileName);
    pendingAt_ += size;
}

void TZipEntryWriter::flush() {
    if (pending_.empty())
        return;
    writeAt(pendingAt_, pending_);
    pendingAt_ += pending_.size();
    pending_.clear();
}

void TZipEntryWriter::rewriteHeader(const Layout& layout, const std::vector<std::uint8_t>& header) {
    if (pendingAt_ == layout.headerOffset && pending_.size() >= header.size())
        std::copy(header.begin(), header.end(), pending_.begin());
    else
        writeAt(layout.headerOffset, header);
}

bool TZipEntryWriter::Write(TDirItem& item, std::size_t written, std::size_t toWrite,
                            const TPreparedChunks& prepared) {
    const std::string name = progressName(item);
    if (context_.FileProgress(name, 0, item.PendingOp, ppStart))
        return false;
    Source source = openSource(item, prepared);
    const bool always = zip64Mode_ == zmAlways;

    Layout layout;
    layout.headerOffset = context_.File->Size();
    pending_.clear();
    pendingAt_ = layout.headerOffset;
    item.NeedsZip64 = false;
    item.SetHeaderOffset(layout.headerOffset, always);
    const bool hugeSource = source.chunks && source.size >= kSaturated32;
    layout.zip64Extra =
        source.chunks &&
        (hugeSource || always || (zip64Mode_ == zmAuto && mayReachZip64(item, source.size)));
    item.NeedsZip64 = item.NeedsZip64 || layout.zip64Extra;
    const std::uint16_t version = versionNeeded(item, hugeSource);
    item.Record.VersionMadeBy = static_cast<std::uint16_t>(kHostUnix << 8 | version);
    item.Record.VersionNeeded = version;
    if (item.NeedsZip64 && zip64Mode_ == zmDisabled)
        throw EZipException(TZipError::Zip64NeededBySource, item.SourcePath);

    TLocalHeader& h = layout.header;
    h = LocalHeaderOf(item.Record);
    h.PackedSize = 0; // known once the data is written
    h.UnpackedSize = layout.zip64Extra ? kSaturated32 : static_cast<std::uint32_t>(source.size);
    h.NameLength = static_cast<std::uint16_t>(item.StoredName.size());
    h.ExtraLength = localExtraLength(item, layout.zip64Extra);
    const std::vector<std::uint8_t> header = encodeLocalHeader(h, item, layout.zip64Extra, 0, 0);
    put(header.data(), header.size());

    if (source.chunks) {
        if (!compress(item, source, layout, written, toWrite))
            return false;
        const bool overflow = layout.packed >= kSaturated32 || layout.done >= kSaturated32;
        if (overflow && !layout.zip64Extra)
            throw EZipException(TZipError::Zip64NeededByData, item.SourcePath);
        // AE-2 entries keep 0: the authentication code stands in for the CRC-32.
        item.Record.Crc32 = item.UsesAes() ? 0 : layout.crc;
        item.SetPackedSize(layout.packed, always);
        item.SetUnpackedSize(layout.done, always);
        if (layout.done == 0)
            item.SetDataMethod(kMethodStored);
        h.Crc32 = item.Record.Crc32;
        h.Method = item.Record.Method;
        h.PackedSize = layout.zip64Extra ? kSaturated32 : static_cast<std::uint32_t>(layout.packed);
        h.UnpackedSize = layout.zip64Extra ? kSaturated32 : static_cast<std::uint32_t>(layout.done);
        rewriteHeader(layout,
                      encodeLocalHeader(h, item, layout.zip64Extra, layout.done, layout.packed));
    }
    flush();
    context_.File->Seek(pendingAt_);
    source = Source{};
    context_.FileProgress(name, 100, item.PendingOp, ppEnd);
    return true;
}

bool TZipEntryWriter::compress(TDirItem& item, Source& source, Layout& layout, std::size_t written,
                               std::size_t toWrite) {
    const auto put = [&](const std::uint8_t* data, std::size_t size) {
        this->put(data, size);
        layout.packed += size;
    };
    const std::unique_ptr<TEntryCipher> cipher = MakeEntryCipher(item, item.EntryPassword);
    const bool crcAhead = cipher && cipher->HeaderNeedsCrc();
    const std::uint32_t expectedCrc = crcAhead ? source.chunks->WholeCrc() : 0;
    if (cipher) {
        const std::vector<std::uint8_t> header =
            cipher->MakeHeader(expectedCrc, context_.Archiver.RandomSource);
        put(header.data(), header.size());
    }

    const std::uint64_t total = source.size;
    TCompressedChunk chunk;
    while (layout.done < total) {
        const double part = double(layout.done) / double(total);
        if (context_.FileProgress(item.SourcePath, part * 100, item.PendingOp, ppProcess))
            return false;
        if (context_.OverallProgress((part + double(written)) /
                                         double(std::max<std::size_t>(toWrite, 1)) * 100,
                                     item.PendingOp, ppProcess))
            return false;
        if (!source.chunks->Next(chunk))
            break;
        layout.crc = Crc32Combine(layout.crc, chunk.crc, chunk.input);
        if (cipher)
            cipher->Encrypt(chunk.data.data(), chunk.data.size());
        put(chunk.data.data(), chunk.data.size());
        layout.done += chunk.input;
    }
    if (layout.done != total)
        throw EZipException(TZipError::SourceCutShort, std::to_string(total),
                            std::to_string(layout.done));
    // The check bytes went out before the data: a file that changed since the CRC pass
    // would give an entry that can never verify.
    if (crcAhead && layout.crc != expectedCrc)
        throw EZipException(TZipError::DataNotVerified);
    if (cipher) {
        const std::vector<std::uint8_t> trailer = cipher->MakeTrailer();
        put(trailer.data(), trailer.size());
    }
    return true;
}

} // namespace vst
