#include "ZipEntryReader.h"

#include "ZipArchiver.h"
#include "ZipContext.h"
#include "ZipDirReader.h"
#include "ZipLargePages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace vst {
namespace {

constexpr std::size_t kReadChunk = 1u << 20;
// Deflate's largest ratio: a 258-byte match takes at least 2 bits.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint16_t kMethodDeflate64 = 9;

// The names APPNOTE gives the methods others write.
const char* methodName(std::uint16_t method) {
    switch (method) {
    case 1:
        return "shrink";
    case 2:
    case 3:
    case 4:
    case 5:
        return "reduce";
    case 6:
        return "implode";
    case 10:
        return "PKWARE DCL implode";
    case 12:
        return "bzip2";
    case 14:
        return "LZMA";
    case 18:
        return "IBM TERSE";
    case 19:
        return "IBM LZ77";
    case 93:
        return "Zstandard";
    case 95:
        return "XZ";
    case 96:
        return "JPEG";
    case 97:
        return "WavPack";
    case 98:
        return "PPMd";
    default:
        return nullptr;
    }
}

bool isDecodableMethod(std::uint16_t method) {
    return method == kMethodStored || method == kMethodDeflated;
}

void requireDecodableMethod(std::uint16_t method) {
    if (isDecodableMethod(method))
        return;
    if (method == kMethodDeflate64)
        throw EZipException(ZipError::Deflate64);
    if (method == kMethodAes)
        throw EZipException(ZipError::UnknownAes);
    const char* name = methodName(method);
    throw EZipException(ZipError::UnsupportedMethod,
                        std::to_string(method) +
                            (name ? std::string(" (") + name + ")" : std::string()));
}

// The AES field of an entry this reader can open; nullopt when it cannot.
std::optional<AesExtraField> readableAesField(const TDirItem& item) {
    const std::optional<AesExtraField> field = item.AesField();
    return field && IsReadableAesField(*field) ? field : std::nullopt;
}

} // namespace

bool IsDecodable(const TDirItem& item) {
    if (item.UsesAes() && !readableAesField(item))
        return false;
    return isDecodableMethod(item.DataMethod());
}

void RequireDecodable(const TDirItem& item) {
    if (item.UsesAes() && !readableAesField(item))
        throw EZipException(ZipError::UnknownAes);
    requireDecodableMethod(item.DataMethod());
}

void RequireNotOverlapping(const TDirItem& item) {
    if (item.Overlaps)
        throw EZipException(ZipError::EntryOverlaps);
}

std::size_t ZipEntryReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
    return window_.Read(*context_.File, offset, buffer, count);
}

ZipEntryReader::Data ZipEntryReader::Locate(const TDirItem& item) {
    Data data;
    std::uint8_t raw[kLocalHeaderSize];
    ByteReader in(raw, ReadAt(item.HeaderOffset(), raw, sizeof raw));
    LocalHeader h;
    if (!ReadRecord(in, h))
        return data;
    data.Found = true;
    data.Start = item.HeaderOffset() + kLocalHeaderSize + h.NameLength + h.ExtraLength;
    // Entry data never runs into the central directory.
    const std::uint64_t limit = context_.Dir.DirectoryStart;
    data.Packed = data.Start >= limit ? 0 : std::min(item.PackedSize(), limit - data.Start);
    return data;
}

bool ZipEntryReader::TryPassword(const TDirItem& item, Data& data, const std::string& password) {
    std::unique_ptr<EntryCipher> cipher = MakeEntryCipher(item, password);
    if (!cipher || data.Packed < cipher->HeaderSize() + cipher->TrailerSize())
        return false;
    std::vector<std::uint8_t> header(cipher->HeaderSize());
    if (ReadAt(data.Start, header.data(), header.size()) != header.size() ||
        !cipher->CheckHeader(header))
        return false;
    data.Header = cipher->HeaderSize();
    data.Trailer = cipher->TrailerSize();
    data.Cipher = std::move(cipher);
    return true;
}

bool ZipEntryReader::CheckByteMatches(const TDirItem& item, const std::string& password) {
    Data data = Locate(item);
    return data.Found && TryPassword(item, data, password);
}

bool ZipEntryReader::Unlock(const TDirItem& item, Data& data, bool promptPassword) {
    while (!TryPassword(item, data, context_.Archiver.Password)) {
        // Without a handler nobody can give another password: the entry is skipped.
        if (!promptPassword || !context_.Archiver.OnPassword)
            return false;
        bool skip = false;
        std::string password = context_.Archiver.Password;
        context_.Archiver.OnPassword(context_.Archiver, item.StoredName, password, skip);
        context_.Archiver.Password = password;
        if (skip)
            return false;
    }
    data.Start += data.Header;
    data.Packed -= data.Header + data.Trailer;
    return true;
}

bool ZipEntryReader::InflatesWhole(const TDirItem& item, const Data& data) {
    if (item.Truncated || item.DataMethod() != kMethodDeflated ||
        data.Packed < ChunkDecompressor::kWholeInflateMinimum)
        return false;
    constexpr std::uint64_t limit = ChunkDecompressor::kWholeInflateLimit;
    if (item.UnpackedSize() <= limit && data.Packed <= limit)
        return true;
    // The packed bytes, and the unpacked ones with a byte to spare.
    const std::uint64_t bytes = data.Packed + item.UnpackedSize() + 1;
    if (bytes > WholeInflateGrant::kBudget)
        return false;
    largeGrant_.emplace(static_cast<std::size_t>(bytes));
    return largeGrant_->Granted();
}

void ZipEntryReader::ReleaseLarge() {
    if (whole_.size() > ChunkDecompressor::kWholeInflateLimit)
        whole_ = ScratchBytes();
    largeGrant_.reset();
}

bool ZipEntryReader::CopyData(const TDirItem& item, Data& data, Stream& out,
                              const Progress& progress, bool& cancelled, std::uint32_t& crc,
                              std::uint64_t& written) {
    // A cut entry's size is not known: what is there may inflate to at most this much.
    const std::uint64_t expected =
        item.Truncated ? std::max(item.UnpackedSize(), data.Packed * kMaxDeflateRatio)
                       : item.UnpackedSize();
    bool complete = true;
    // More output than the entry claims can never verify: stop there, so a small entry
    // that inflates without end fills no disk.
    const ChunkDecompressor::Sink sink = [&](const std::uint8_t* p, std::size_t n) {
        if (n > expected - written) {
            complete = false;
            n = static_cast<std::size_t>(expected - written);
        }
        crc = Crc32Update(crc, p, n);
        errno = 0;
        const std::size_t put = out.Write(p, n);
        if (put != n)
            writeError_ = errno != 0 ? errno : EIO;
        written += put;
        return complete && put == n;
    };
    // Grown only: zeroing it afresh for each small entry would cost more than its data.
    buffer_.resize(
        std::max(buffer_.size(), static_cast<std::size_t>(std::min<std::uint64_t>(
                                     kReadChunk, std::max<std::uint64_t>(data.Packed, 1)))));
    decompressor_.Begin(item.DataMethod());
    // Data of several chunks that inflates whole is gathered first, read and reported
    // chunk by chunk as ever: libdeflate takes it in a quarter of zlib's time.
    const bool whole = InflatesWhole(item, data);
    const bool gather = data.Packed > buffer_.size() && whole;
    if (gather)
        GrowBuffer(whole_, static_cast<std::size_t>(data.Packed));
    std::uint64_t consumed = 0;
    while (consumed < data.Packed) {
        if (progress && progress(consumed, data.Packed)) {
            cancelled = true;
            return false;
        }
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer_.size(), data.Packed - consumed));
        std::uint8_t* chunk = gather ? whole_.data() + consumed : buffer_.data();
        const std::size_t got = ReadAt(data.Start + consumed, chunk, want);
        if (data.Cipher)
            data.Cipher->Decrypt(chunk, got);
        consumed += got;
        data.Consumed = consumed;
        if (gather && got == want && consumed < data.Packed)
            continue;
        const std::uint8_t* input = gather ? whole_.data() : chunk;
        const std::size_t size = gather ? static_cast<std::size_t>(consumed) : got;
        // All of the data in one piece, of an entry whose size is known, is inflated whole.
        ChunkDecompressor::Status status = ChunkDecompressor::Status::More;
        if (size != data.Packed || !whole ||
            !decompressor_.InflateWhole(input, size, item.UnpackedSize(), sink, status))
            status = decompressor_.Feed(input, size, sink);
        if (status == ChunkDecompressor::Status::End)
            return true;
        if (status != ChunkDecompressor::Status::More || got < want)
            return false;
    }
    // A deflate stream is whole only with its final block, also when it has no data at all.
    return item.DataMethod() == kMethodStored;
}

bool ZipEntryReader::Authentic(Data& data) {
    while (data.Consumed < data.Packed) {
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer_.size(), data.Packed - data.Consumed));
        const std::size_t got = ReadAt(data.Start + data.Consumed, buffer_.data(), want);
        data.Cipher->Authenticate(buffer_.data(), got);
        data.Consumed += got;
        if (got < want)
            return false;
    }
    std::vector<std::uint8_t> stored(data.Trailer);
    return ReadAt(data.Start + data.Packed, stored.data(), stored.size()) == stored.size() &&
           data.Cipher->CheckTrailer(stored);
}

ZipEntryReader::Result ZipEntryReader::Read(const TDirItem& item, Stream& out,
                                            const Progress& progress, bool promptPassword) {
    RequireNotOverlapping(item);
    // A method the engine cannot decode says so, also when damaged data may be kept: an
    // empty file in its place would pass for the entry.
    RequireDecodable(item);
    RequireEntryInThisPart(item, context_.Dir, context_.Archiver.FileName);
    Data data = Locate(item);
    if (data.Found && item.IsEncrypted() && !Unlock(item, data, promptPassword))
        return Result::Skipped;

    bool cancelled = false;
    std::uint32_t crc = 0;
    std::uint64_t written = 0;
    writeError_ = 0;
    // Also here: a large entry whose reading threw left its buffers held.
    ReleaseLarge();
    const bool complete =
        data.Found && CopyData(item, data, out, progress, cancelled, crc, written);
    ReleaseLarge();
    if (cancelled)
        return Result::Cancelled;
    if (writeError_ != 0)
        throw EZipException(ZipError::CannotWrite, item.StoredName, std::strerror(writeError_));
    if (item.Truncated) {
        if (context_.Archiver.ExtractCorruptedFiles)
            return Result::Kept;
        throw EZipException(ZipError::EntryCutShort);
    }
    // Altered AES data is named as such, ahead of whatever it inflated to.
    if (data.Trailer > 0 && !Authentic(data)) {
        if (context_.Archiver.ExtractCorruptedFiles)
            return Result::Kept;
        throw EZipException(ZipError::AesAuthenticationFailed);
    }
    // AE-2 stores no CRC-32: the authentication code stands in for it.
    const std::optional<AesExtraField> aes = item.AesField();
    const bool crcKept = !aes || aes->VendorVersion == kAesVendorVersion1;
    if (complete && written == item.UnpackedSize() && (!crcKept || crc == item.Record.Crc32))
        return Result::Verified;
    if (context_.Archiver.ExtractCorruptedFiles)
        return Result::Kept;
    throw EZipException(ZipError::DataNotVerified);
}

} // namespace vst
