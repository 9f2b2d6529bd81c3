#include "ZipSalvage.h"

#include "ZipArchiver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vst {
namespace {

constexpr std::size_t kChunk = 1u << 20;

bool saturated(std::uint32_t field) {
    return field == kSaturated32;
}

} // namespace

TZipSalvage::TZipSalvage(TZipBaseArchiver& owner, TStream& out, std::string targetName)
    : owner_(owner), out_(out), targetName_(std::move(targetName)), reader_(owner) {}

bool TZipSalvage::readLocal(const TDirItem& item, Local& local) {
    TFileStream& file = *owner_.file_;
    std::uint8_t raw[kLocalHeaderSize];
    file.Seek(item.HeaderOffset());
    ByteReader in(raw, file.ReadFully(raw, sizeof raw));
    if (!ReadRecord(in, local.header) || local.header.Signature != kLocalHeaderSignature)
        return false;
    const std::size_t tail = std::size_t(local.header.NameLength) + local.header.ExtraLength;
    local.bytes.assign(raw, raw + kLocalHeaderSize);
    local.bytes.resize(kLocalHeaderSize + tail);
    if (file.ReadFully(local.bytes.data() + kLocalHeaderSize, tail) != tail)
        return false;
    local.name.assign(reinterpret_cast<const char*>(local.bytes.data()) + kLocalHeaderSize,
                      local.header.NameLength);
    local.dataStart = item.HeaderOffset() + kLocalHeaderSize + tail;
    return true;
}

std::uint64_t TZipSalvage::storedLength(const TDirItem& item, const Local& local) {
    std::uint64_t length = item.PackedSize();
    if (!(local.header.Flags & kFlagDataDescriptor))
        return length;
    std::uint8_t sig[4];
    TFileStream& file = *owner_.file_;
    file.Seek(local.dataStart + length);
    ByteReader in(sig, file.ReadFully(sig, sizeof sig));
    const bool signature = in.u32() == kDataDescriptorSignature;
    return length + (signature ? 4 : 0) + 4 + (item.NeedsZip64 ? 16 : 8);
}

bool TZipSalvage::intact(const TDirItem& item, const Local& local) {
    const TLocalHeader& h = local.header;
    if (h.Method != item.Record.Method ||
        (h.Flags & kFlagEncrypted) != (item.Record.Flags & kFlagEncrypted))
        return false;
    const bool descriptor = h.Flags & kFlagDataDescriptor;
    if (!descriptor && !saturated(h.PackedSize) && h.PackedSize != item.PackedSize())
        return false;
    const std::uint64_t limit = owner_.dir_.DirectoryStart;
    return local.dataStart <= limit && storedLength(item, local) <= limit - local.dataStart;
}

void TZipSalvage::put(const void* data, std::size_t size) {
    errno = 0;
    if (out_.Write(data, size) != size)
        throw ETargetWrite(61, targetName_, std::strerror(errno != 0 ? errno : EIO));
}

void TZipSalvage::copyFromSource(std::uint64_t from, std::uint64_t length) {
    TFileStream& file = *owner_.file_;
    buffer_.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(length, 1))));
    for (std::uint64_t done = 0; done < length;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), length - done));
        file.Seek(from + done);
        if (file.ReadFully(buffer_.data(), want) != want)
            throw EZipException(8);
        put(buffer_.data(), want);
        done += want;
    }
}

TZipSalvage::Outcome TZipSalvage::copyRaw(const TDirItem& item, const Local& local) {
    const std::uint64_t offset = out_.Size();
    out_.Seek(offset);
    put(local.bytes.data(), local.bytes.size());
    copyFromSource(local.dataStart, storedLength(item, local));
    TDirItem copy = item;
    // The name goes out in the bytes and code page its local header has.
    copy.StoredName = local.name;
    copy.Record.Flags = static_cast<std::uint16_t>((item.Record.Flags & ~kFlagUtf8) |
                                                   (local.header.Flags & kFlagUtf8));
    copy.SetHeaderOffset(offset);
    dir_.Items.Append(std::move(copy));
    return Outcome::Copied;
}

void TZipSalvage::writeFresh(const TDirItem& item, const std::string& name, std::uint16_t nameFlags,
                             TStream* data, bool encrypt) {
    const std::uint64_t size = data ? data->Size() : 0;
    std::uint32_t crc = 0;
    if (data) {
        data->Seek(0);
        buffer_.resize(kChunk);
        for (std::size_t got; (got = data->ReadFully(buffer_.data(), buffer_.size())) > 0;)
            crc = Crc32Update(crc, buffer_.data(), got);
    }
    // Salvaged AES data is encrypted again as AES, never in the weaker traditional way.
    const bool aes = encrypt && item.UsesAes();
    const std::uint64_t framing = !encrypt ? 0
                                  : aes    ? AesOverhead(kAesStrength256)
                                           : kEncryptionHeaderSize;
    const std::uint64_t packed = size + framing;
    const bool wide = packed >= kSaturated32;
    TDirItem copy = item;
    TCentralRecord& r = copy.Record;
    r.VersionNeeded = aes ? kVersionAes : wide ? kVersionZip64 : kVersionDefault;
    r.Flags = static_cast<std::uint16_t>((nameFlags & kFlagUtf8) | (encrypt ? kFlagEncrypted : 0));
    r.Method = aes ? kMethodAes : kMethodStored;
    r.Crc32 = aes ? 0 : crc;
    std::erase_if(copy.ExtraBlocks, [](const TExtraBlock& b) { return b.Tag == kAesExtraTag; });
    const TExtraBlock aesBlock = MakeAesBlock({.Method = kMethodStored});
    if (aes)
        copy.ExtraBlocks.push_back(aesBlock);
    copy.StoredName = name;
    copy.SetUnpackedSize(size);
    copy.SetPackedSize(packed);

    TLocalHeader h;
    h.VersionNeeded = r.VersionNeeded;
    h.Flags = r.Flags;
    h.Method = r.Method;
    h.ModTime = r.ModTime;
    h.ModDate = r.ModDate;
    h.Crc32 = r.Crc32;
    h.PackedSize = wide ? kSaturated32 : static_cast<std::uint32_t>(packed);
    h.UnpackedSize = wide ? kSaturated32 : static_cast<std::uint32_t>(size);
    h.NameLength = static_cast<std::uint16_t>(name.size());
    std::vector<std::uint8_t> header;
    ByteWriter w(header);
    std::vector<std::uint8_t> zip64;
    if (wide) {
        ByteWriter z(zip64);
        z.u64(size);
        z.u64(packed);
        h.ExtraLength = static_cast<std::uint16_t>(kZip64LocalExtraSize);
    }
    if (aes)
        h.ExtraLength = static_cast<std::uint16_t>(h.ExtraLength + kAesExtraSize);
    WriteRecord(w, h);
    w.bytes(name.data(), name.size());
    if (wide)
        WriteExtraBlock(w, {kZip64ExtraTag, zip64});
    if (aes)
        WriteExtraBlock(w, aesBlock);

    const std::uint64_t offset = out_.Size();
    out_.Seek(offset);
    put(header.data(), header.size());
    std::optional<TTraditionalCipher> cipher;
    std::unique_ptr<TAesCipher> aesCipher;
    if (aes) {
        TAesEntryStart start = StartAesEntry(owner_.Password, owner_.RandomSource);
        put(start.Header.data(), start.Header.size());
        aesCipher = std::move(start.Cipher);
    } else if (encrypt) {
        cipher.emplace(owner_.Password);
        const auto prefix = cipher->MakeHeader(crc, owner_.RandomSource);
        put(prefix.data(), prefix.size());
    }
    if (data) {
        data->Seek(0);
        for (std::size_t got; (got = data->ReadFully(buffer_.data(), buffer_.size())) > 0;) {
            if (cipher)
                cipher->Encrypt(buffer_.data(), got);
            if (aesCipher)
                aesCipher->Encrypt(buffer_.data(), got);
            put(buffer_.data(), got);
        }
    }
    if (aesCipher) {
        const auto mac = aesCipher->Mac();
        put(mac.data(), mac.size());
    }
    copy.SetHeaderOffset(offset);
    dir_.Items.Append(std::move(copy));
}

TStream& TZipSalvage::decode(const TDirItem& item) {
    if (!scratch_) {
        const std::string folder = TemporaryFolder(owner_.TempDir);
        scratch_ = TFileStream::CreateAnonymous(folder);
        if (!scratch_)
            throw EZipException(19, folder + "/FC");
    }
    scratch_->Truncate(0);
    scratch_->Seek(0);
    reader_.Read(item, *scratch_, nullptr, true);
    return *scratch_;
}

TZipSalvage::Outcome TZipSalvage::addEntry(const TDirItem& item) {
    Local local;
    const bool found = readLocal(item, local);
    const bool whole = found && intact(item, local);
    if (!IsDecodable(item)) {
        // Data the engine cannot decode is kept as it is, or named as lost.
        if (whole)
            return copyRaw(item, local);
        RequireDecodable(item);
    }
    const std::string name = found ? local.name : item.StoredName;
    const std::uint16_t nameFlags = found ? local.header.Flags : item.Record.Flags;
    if (item.IsFolder()) {
        if (whole && item.PackedSize() == 0)
            return copyRaw(item, local);
        writeFresh(item, name, nameFlags, nullptr, false);
        return Outcome::Copied;
    }
    if (!found)
        throw EZipException(67, "its local header is missing");
    // Intact data is only verified: it goes over as it is, without a scratch copy.
    TDiscardStream sink;
    const TZipEntryReader::Result result = reader_.Read(item, sink, nullptr, true);
    if (result == TZipEntryReader::Result::Skipped) {
        // No password opened it: intact encrypted data still goes over as it is.
        if (whole)
            return copyRaw(item, local);
        throw EZipException(64);
    }
    if (result == TZipEntryReader::Result::Verified && whole)
        return copyRaw(item, local);
    if (item.IsEncrypted() && whole) {
        // A wrong password can pass the check (the traditional check byte once in 256) and
        // then reads as damage: the entry keeps its own bytes, which the right password opens.
        copyRaw(item, local);
        return Outcome::Salvaged;
    }
    TStream& data = decode(item);
    writeFresh(item, name, nameFlags, &data, item.IsEncrypted());
    return result == TZipEntryReader::Result::Verified ? Outcome::Copied : Outcome::Salvaged;
}

TZipSalvage::Outcome TZipSalvage::Add(const TDirItem& item) {
    const std::uint64_t start = out_.Size();
    try {
        return addEntry(item);
    } catch (...) {
        // Nothing of a failed entry stays; its directory record was never made.
        out_.Truncate(start);
        out_.Seek(start);
        throw;
    }
}

void TZipSalvage::Finish() {
    dir_.ArchiveComment = owner_.dir_.ArchiveComment;
    const std::uint64_t offset = out_.Size();
    const std::vector<std::uint8_t> bytes = dir_.BuildCentralDirectory(offset);
    out_.Seek(offset);
    put(bytes.data(), bytes.size());
}

} // namespace vst
