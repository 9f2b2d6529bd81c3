/*
 * Appends one entry to the archive: a provisional local header first, then the data, then the same
 * header again once CRC-32 and sizes are known. Write opens the source, decides on Zip64 and calls
 * Compress, which pulls chunks, encrypts them and passes them to Put. Layout carries the offsets,
 * checksum and running totals between these steps. Put gathers bytes in pending_, whose place in
 * the archive is pendingAt_, so a small entry has its header corrected in memory and reaches the
 * file in one write. The header must keep its length between the two passes, because the data
 * follows it directly.
 */
#include "ZipEntryWriter.h"

#include "ZipArchiver.h"
#include "ZipContext.h"
#include "ZipEntryCipher.h"

#include <algorithm>
#include <cerrno>

namespace vst {

// The entry's data as chunks; none for a folder.
struct ZipEntryWriter::Source {
    // Set when OpenSource opened a file itself; a caller's SourceStream stays with the item, and
    // prepared chunks come without a stream here.
    std::unique_ptr<Stream> Owned;
    std::unique_ptr<EntryChunks> Chunks;
    std::uint64_t Size = 0;
};

// Where the entry's pieces sit in the archive and what the headers say.
struct ZipEntryWriter::Layout {
    std::uint64_t HeaderOffset = 0;
    LocalHeader Header;
    bool Zip64Extra = false; // 20 bytes reserved after the name
    std::uint32_t Crc = 0;
    std::uint64_t Packed = 0;
    // Uncompressed bytes taken so far, while Packed counts what they became, encryption header and
    // trailer included.
    std::uint64_t Done = 0;
};

namespace {

// An entry up to this size is written at once.
constexpr std::size_t kPendingBytes = 256u << 10;

// Deflate can grow incompressible data a little; an entry this close to 4 GiB gets its
// Zip64 extra reserved, since the local header cannot grow once the data follows it.
bool mayReachZip64(const TDirItem& item, std::uint64_t size) {
    const std::uint64_t framing =
        item.UsesAes() ? AesOverhead(kAesStrength256) : kEncryptionHeaderSize;
    // Stored data grows by the encryption bytes alone. Deflated data is allowed 1/512 more plus 64
    // KiB: 1 GiB (1073741824) gives 1073741824 + 2097152 + 65536 = 1075904512, far from the limit.
    const std::uint64_t worst =
        item.DataMethod() == kMethodStored ? size + framing : size + (size >> 9) + 65536;
    return worst >= kSaturated32;
}

// The local header repeats the central record's fields, as every reader expects.
std::uint16_t localExtraLength(const TDirItem& item, bool zip64Extra) {
    const std::size_t length = zip64Extra ? kZip64LocalExtraSize : 0;
    return static_cast<std::uint16_t>(length + item.ExtraBlocks.Bytes().size());
}

// The local header, the name, then the Zip64 sizes when reserved and the entry's fields.
std::vector<std::uint8_t> encodeLocalHeader(const LocalHeader& header, const TDirItem& item,
                                            bool zip64Extra, std::uint64_t unpacked,
                                            std::uint64_t packed) {
    // Runs twice per entry with data, first with zero sizes. Both results must be equally long, so
    // the name, the extra blocks' total size and zip64Extra may not change in between.
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    WriteRecord(w, header);
    w.Bytes(item.StoredName.data(), item.StoredName.size());
    if (zip64Extra) {
        w.U16(kZip64ExtraTag);
        // The length of what follows the tag and this field: two 8-byte sizes, unpacked first.
        // With the 4 bytes of tag and length that makes the 20 reserved.
        w.U16(16);
        w.U64(unpacked);
        w.U64(packed);
    }
    w.Bytes(item.ExtraBlocks.Bytes().data(), item.ExtraBlocks.Bytes().size());
    return out;
}

std::uint16_t versionNeeded(const TDirItem& item, bool hugeSource) {
    // AES is asked first, so an AES entry that also needs Zip64 still gets the AES version.
    if (item.UsesAes())
        return kVersionAes;
    return item.NeedsZip64 || hugeSource ? kVersionZip64 : kVersionDefault;
}

} // namespace

void RaiseArchiveWriteError(const FileStream& archive, const std::string& fileName) {
    const int error = archive.WriteError();
    // A full disk, an exhausted quota and a file size limit all mean that the archive cannot grow,
    // so later entries would fail too; other errors concern this write.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        throw ZipArchiveFullError(fileName, error);
    throw EZipException(ZipError::WriteFailed);
}

std::string ZipEntryWriter::ProgressName(const TDirItem& item) const {
    return item.PendingOp == poAdd || item.PendingOp == poMove ? item.SourcePath : item.StoredName;
}

ZipEntryWriter::Source ZipEntryWriter::OpenSource(const TDirItem& item,
                                                  const PreparedChunks& prepared) {
    Source source;
    if (prepared) {
        source.Chunks = prepared();
        source.Size = source.Chunks->Size();
        return source;
    }
    Stream* stream = item.SourceStream.get();
    if (stream) {
        // The min keeps the unsigned subtraction from wrapping: 100 bytes from start 30 leave 70,
        // and a start of 150 leaves 0.
        source.Size = stream->Size() - std::min(stream->Size(), item.SourceStart);
        stream->Seek(item.SourceStart);
    } else if (item.IsFolder()) {
        return source;
    } else {
        source.Owned = OpenSourceFile(item.SourcePath, item.IsSymlink());
        if (!source.Owned)
            throw EZipException(ZipError::CannotOpenSource, item.SourcePath);
        stream = source.Owned.get();
        source.Size = stream->Size();
    }
    source.Chunks = std::make_unique<InlineChunks>(*stream, source.Size, item.DataMethod(),
                                                   item.EntryMode, context_.Compressor);
    return source;
}

void ZipEntryWriter::WriteAt(std::uint64_t position, const std::vector<std::uint8_t>& bytes) {
    FileStream& archive = *context_.File;
    archive.Seek(position);
    if (archive.Write(bytes.data(), bytes.size()) != bytes.size())
        RaiseArchiveWriteError(archive, context_.Archiver.FileName);
}

void ZipEntryWriter::Put(const std::uint8_t* data, std::size_t size) {
    // Older bytes go out before newer ones, which keeps the order in the archive. With 200 KiB
    // pending, a 100 KiB piece flushes the 200 and is then buffered; a 1 MiB piece is written
    // directly after the flush.
    if (pending_.size() + size > kPendingBytes)
        Flush();
    if (size <= kPendingBytes) {
        pending_.insert(pending_.end(), data, data + size);
        return;
    }
    FileStream& archive = *context_.File;
    archive.Seek(pendingAt_);
    if (archive.Write(data, size) != size)
        RaiseArchiveWriteError(archive, context_.Archiver.FileName);
    pendingAt_ += size;
}

void ZipEntryWriter::Flush() {
    if (pending_.empty())
        return;
    WriteAt(pendingAt_, pending_);
    pendingAt_ += pending_.size();
    pending_.clear();
}

void ZipEntryWriter::RewriteHeader(const Layout& layout, const std::vector<std::uint8_t>& header) {
    // pendingAt_ moves with each write, so equality with HeaderOffset means nothing has gone out
    // yet and the header still starts pending_. Otherwise it is overwritten in the file, which
    // moves the file position back.
    if (pendingAt_ == layout.HeaderOffset && pending_.size() >= header.size())
        std::copy(header.begin(), header.end(), pending_.begin());
    else
        WriteAt(layout.HeaderOffset, header);
}

bool ZipEntryWriter::Write(TDirItem& item, std::size_t written, std::size_t toWrite,
                           const PreparedChunks& prepared) {
    const std::string name = ProgressName(item);
    if (context_.FileProgress(name, 0, item.PendingOp, ppStart))
        return false;
    Source source = OpenSource(item, prepared);
    const bool always = zip64Mode_ == zmAlways;

    Layout layout;
    layout.HeaderOffset = context_.File->Size();
    pending_.clear();
    pendingAt_ = layout.HeaderOffset;
    // Cleared before SetHeaderOffset so that no earlier result lingers; the later assignment uses
    // "or" so that a need found for the offset is not lost.
    item.NeedsZip64 = false;
    item.SetHeaderOffset(layout.HeaderOffset, always);
    const bool hugeSource = source.Chunks && source.Size >= kSaturated32;
    layout.Zip64Extra =
        source.Chunks &&
        (hugeSource || always || (zip64Mode_ == zmAuto && mayReachZip64(item, source.Size)));
    item.NeedsZip64 = item.NeedsZip64 || layout.Zip64Extra;
    const std::uint16_t version = versionNeeded(item, hugeSource);
    item.Record.VersionMadeBy = static_cast<std::uint16_t>(kHostUnix << 8 | version);
    item.Record.VersionNeeded = version;
    // Checked before the first Put, so a refusal here leaves the archive's bytes untouched.
    if (item.NeedsZip64 && zip64Mode_ == zmDisabled)
        throw EZipException(ZipError::Zip64NeededBySource, item.SourcePath);

    LocalHeader& h = layout.Header;
    h = LocalHeaderOf(item.Record);
    h.PackedSize = 0; // known once the data is written
    // The cast loses nothing: a source of kSaturated32 bytes or more has forced the Zip64 extra. A
    // folder has size 0, so its header is already final and is not rewritten.
    h.UnpackedSize = layout.Zip64Extra ? kSaturated32 : static_cast<std::uint32_t>(source.Size);
    h.NameLength = static_cast<std::uint16_t>(item.StoredName.size());
    h.ExtraLength = localExtraLength(item, layout.Zip64Extra);
    const std::vector<std::uint8_t> header = encodeLocalHeader(h, item, layout.Zip64Extra, 0, 0);
    Put(header.data(), header.size());

    if (source.Chunks) {
        // On cancelling, bytes that were already flushed stay in the file after HeaderOffset;
        // nothing is truncated here.
        if (!Compress(item, source, layout, written, toWrite))
            return false;
        // The last guard when no extra was reserved: with zmDisabled, a source just under the
        // limit can still grow past it when packed, and by now the header has no room for 64-bit
        // sizes.
        const bool overflow = layout.Packed >= kSaturated32 || layout.Done >= kSaturated32;
        if (overflow && !layout.Zip64Extra)
            throw EZipException(ZipError::Zip64NeededByData, item.SourcePath);
        // AE-2 entries keep 0: the authentication code stands in for the CRC-32.
        item.Record.Crc32 = item.UsesAes() ? 0 : layout.Crc;
        item.SetPackedSize(layout.Packed, always);
        item.SetUnpackedSize(layout.Done, always);
        // With no input the chunk loop never ran and no deflate stream exists, so a method of
        // deflate would send readers looking for one. This must come before the header is built
        // again from item.
        if (layout.Done == 0)
            item.SetDataMethod(kMethodStored);
        h.Crc32 = item.Record.Crc32;
        h.Method = item.Record.Method;
        h.PackedSize = layout.Zip64Extra ? kSaturated32 : static_cast<std::uint32_t>(layout.Packed);
        h.UnpackedSize = layout.Zip64Extra ? kSaturated32 : static_cast<std::uint32_t>(layout.Done);
        RewriteHeader(layout,
                      encodeLocalHeader(h, item, layout.Zip64Extra, layout.Done, layout.Packed));
    }
    Flush();
    // Rewriting the header may have left the position near the entry's start; this puts it back
    // behind the entry's last byte.
    context_.File->Seek(pendingAt_);
    // The source is released before the handler hears of the end. That call's result is ignored,
    // since the entry is already complete.
    source = Source{};
    context_.FileProgress(name, 100, item.PendingOp, ppEnd);
    return true;
}

bool ZipEntryWriter::Compress(TDirItem& item, Source& source, Layout& layout, std::size_t written,
                              std::size_t toWrite) {
    // The entry's packed size includes the cipher's header and trailer, so these go through here
    // as the chunks do; the local header uses Put directly and is not counted.
    const auto putCounted = [&](const std::uint8_t* data, std::size_t size) {
        Put(data, size);
        layout.Packed += size;
    };
    const std::unique_ptr<EntryCipher> cipher = MakeEntryCipher(item, item.EntryPassword);
    // Some encryption headers contain check bytes taken from the CRC-32, which then has to be
    // known before any data is written.
    const bool crcAhead = cipher && cipher->HeaderNeedsCrc();
    const std::uint32_t expectedCrc = crcAhead ? source.Chunks->WholeCrc() : 0;
    if (cipher) {
        const std::vector<std::uint8_t> header =
            cipher->MakeHeader(expectedCrc, context_.Archiver.RandomSource);
        putCounted(header.data(), header.size());
    }

    const std::uint64_t total = source.Size;
    CompressedChunk chunk;
    while (layout.Done < total) {
        const double part = double(layout.Done) / double(total);
        if (context_.FileProgress(item.SourcePath, part * 100, item.PendingOp, ppProcess))
            return false;
        // Finished entries plus the current fraction: with 2 of 4 written and the third half done,
        // (0.5 + 2) / 4 * 100 = 62.5. The max avoids dividing by zero.
        if (context_.OverallProgress((part + double(written)) /
                                         double(std::max<std::size_t>(toWrite, 1)) * 100,
                                     item.PendingOp, ppProcess))
            return false;
        if (!source.Chunks->Next(chunk))
            break;
        // Each chunk has its own CRC-32, joined using its uncompressed length, so chunks must
        // arrive in source order.
        layout.Crc = Crc32Combine(layout.Crc, chunk.Crc, chunk.Input);
        if (cipher)
            cipher->Encrypt(chunk.Data.data(), chunk.Data.size());
        putCounted(chunk.Data.data(), chunk.Data.size());
        layout.Done += chunk.Input;
    }
    // Catches a source that ended early and one that delivered more than its announced size.
    if (layout.Done != total)
        throw EZipException(ZipError::SourceCutShort, std::to_string(total),
                            std::to_string(layout.Done));
    // The check bytes went out before the data: a file that changed since the CRC pass
    // would give an entry that can never verify.
    if (crcAhead && layout.Crc != expectedCrc)
        throw EZipException(ZipError::DataNotVerified);
    // Made after the last chunk, because an authentication code covers all the ciphertext.
    if (cipher) {
        const std::vector<std::uint8_t> trailer = cipher->MakeTrailer();
        putCounted(trailer.data(), trailer.size());
    }
    return true;
}

} // namespace vst
