#include "ZipEntryReader.h"

#include "ZipArchiver.h"

#include <algorithm>

namespace vst {
namespace {

constexpr std::size_t kReadChunk = 1u << 20;
constexpr std::uint16_t kMethodDeflate64 = 9;

} // namespace

TZipEntryReader::Data TZipEntryReader::locate(const TDirItem& item) {
    Data data;
    TFileStream& file = *owner_.file_;
    std::uint8_t raw[kLocalHeaderSize];
    file.Seek(item.HeaderOffset());
    ByteReader in(raw, file.ReadFully(raw, sizeof raw));
    TLocalHeader h;
    if (!ReadRecord(in, h)) return data;
    data.found = true;
    data.start = item.HeaderOffset() + kLocalHeaderSize + h.NameLength + h.ExtraLength;
    // Entry data never runs into the central directory.
    const std::uint64_t limit = owner_.dir_.DirectoryStart;
    data.packed = data.start >= limit ? 0 : std::min(item.PackedSize(), limit - data.start);
    return data;
}

bool TZipEntryReader::tryPassword(const TDirItem& item, Data& data, const std::string& password) {
    std::uint8_t header[kEncryptionHeaderSize];
    TFileStream& file = *owner_.file_;
    file.Seek(data.start);
    if (data.packed < kEncryptionHeaderSize || file.ReadFully(header, sizeof header) != sizeof header)
        return false;
    TTraditionalCipher cipher(password);
    cipher.Decrypt(header, sizeof header);
    // With a data descriptor the CRC-32 was not known in time: the check byte is the time's.
    const std::uint8_t expected = item.Record.Flags & kFlagDataDescriptor
                                      ? static_cast<std::uint8_t>(item.Record.ModTime >> 8)
                                      : static_cast<std::uint8_t>(item.Record.Crc32 >> 24);
    if (header[kEncryptionHeaderSize - 1] != expected) return false;
    data.cipher = cipher;
    return true;
}

bool TZipEntryReader::CheckByteMatches(const TDirItem& item, const std::string& password) {
    Data data = locate(item);
    return data.found && tryPassword(item, data, password);
}

bool TZipEntryReader::unlock(const TDirItem& item, Data& data, bool promptPassword) {
    while (!tryPassword(item, data, owner_.Password)) {
        // Without a handler nobody can give another password: the entry is skipped.
        if (!promptPassword || !owner_.OnPassword) return false;
        bool skip = false;
        std::string password = owner_.Password;
        owner_.OnPassword(owner_, item.StoredName, password, skip);
        owner_.Password = password;
        if (skip) return false;
    }
    data.start += kEncryptionHeaderSize;
    data.packed -= kEncryptionHeaderSize;
    return true;
}

bool TZipEntryReader::copyData(const TDirItem& item, Data& data, TStream& out,
                               const Progress& progress, bool& cancelled, std::uint32_t& crc,
                               std::uint64_t& written) {
    TFileStream& file = *owner_.file_;
    const std::uint64_t expected = item.UnpackedSize();
    bool complete = true;
    // More output than the entry claims can never verify: stop there, so a small entry
    // that inflates without end fills no disk.
    const TChunkDecompressor::Sink sink = [&](const std::uint8_t* p, std::size_t n) {
        if (n > expected - written) {
            complete = false;
            n = static_cast<std::size_t>(expected - written);
        }
        crc = Crc32Update(crc, p, n);
        const std::size_t put = out.Write(p, n);
        written += put;
        return complete && put == n;
    };
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, std::max<std::uint64_t>(data.packed, 1))));
    decompressor_.Begin(item.Record.Method);
    std::uint64_t consumed = 0;
    file.Seek(data.start);
    while (consumed < data.packed) {
        if (progress && progress(consumed, data.packed)) {
            cancelled = true;
            return false;
        }
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), data.packed - consumed));
        file.Seek(data.start + consumed);
        const std::size_t got = file.ReadFully(buffer_.data(), want);
        if (data.cipher) data.cipher->Decrypt(buffer_.data(), got);
        const TChunkDecompressor::Status status = decompressor_.Feed(buffer_.data(), got, sink);
        consumed += got;
        if (status == TChunkDecompressor::Status::End) return true;
        if (status != TChunkDecompressor::Status::More || got < want) return false;
    }
    return item.Record.Method == kMethodStored || data.packed == 0;
}

TZipEntryReader::Result TZipEntryReader::Read(const TDirItem& item, TStream& out,
                                              const Progress& progress, bool promptPassword) {
    const std::uint16_t method = item.Record.Method;
    if (method == kMethodDeflate64) throw EZipException(55);
    Data data = locate(item);
    if (data.found && item.IsEncrypted() && !unlock(item, data, promptPassword)) return Result::Skipped;

    bool cancelled = false;
    std::uint32_t crc = 0;
    std::uint64_t written = 0;
    const bool known = method == kMethodStored || method == kMethodDeflated;
    const bool complete = data.found && known && copyData(item, data, out, progress, cancelled, crc, written);
    if (cancelled) return Result::Cancelled;
    if (complete && written == item.UnpackedSize() && crc == item.Record.Crc32) return Result::Verified;
    if (owner_.ExtractCorruptedFiles) return Result::Kept;
    throw EZipException(8);
}

} // namespace vst
