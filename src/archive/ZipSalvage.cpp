#include "ZipSalvage.h"

#include "ZipArchiver.h"
#include "ZipContext.h"
#include "ZipEntryCipher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vst {
namespace {

constexpr std::size_t kChunk = 1u << 20;
constexpr std::uint16_t kUnicodePathTag = 0x7075;

// The extra blocks a rewritten local header keeps: the Zip64 sizes are written anew, and
// the decoded name goes out as UTF-8, which a Unicode Path field would only contradict.
ExtraField keptBlocks(ExtraField blocks) {
    blocks.Remove(kZip64ExtraTag);
    blocks.Remove(kUnicodePathTag);
    return blocks;
}

bool wideSizes(const TDirItem& item) {
    return item.PackedSize() >= kSaturated32 || item.UnpackedSize() >= kSaturated32;
}

// A local header that says what the entry's record says: its name, flags, method, time,
// CRC-32 and sizes (both in a Zip64 field when either does not fit), then extra.
std::vector<std::uint8_t> localHeaderOf(const TDirItem& item, const ExtraField& extra) {
    const CentralRecord& r = item.Record;
    const bool wide = wideSizes(item);
    std::vector<std::uint8_t> extraBytes;
    ByteWriter e(extraBytes);
    if (wide) {
        std::vector<std::uint8_t> zip64;
        ByteWriter z(zip64);
        z.U64(item.UnpackedSize());
        z.U64(item.PackedSize());
        WriteExtraBlock(e, kZip64ExtraTag, zip64);
    }
    e.Bytes(extra.Bytes().data(), extra.Bytes().size());
    LocalHeader h = LocalHeaderOf(r);
    h.VersionNeeded = wide ? std::max(r.VersionNeeded, kVersionZip64) : r.VersionNeeded;
    h.PackedSize = wide ? kSaturated32 : static_cast<std::uint32_t>(item.PackedSize());
    h.UnpackedSize = wide ? kSaturated32 : static_cast<std::uint32_t>(item.UnpackedSize());
    h.NameLength = static_cast<std::uint16_t>(item.StoredName.size());
    h.ExtraLength = static_cast<std::uint16_t>(extraBytes.size());
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    WriteRecord(w, h);
    w.Bytes(item.StoredName.data(), item.StoredName.size());
    w.Bytes(extraBytes.data(), extraBytes.size());
    return out;
}

// The data descriptor of an entry flagged for one, with what its record says.
std::vector<std::uint8_t> descriptorOf(const TDirItem& item) {
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    w.U32(kDataDescriptorSignature);
    w.U32(item.Record.Crc32);
    if (wideSizes(item)) {
        w.U64(item.PackedSize());
        w.U64(item.UnpackedSize());
    } else {
        w.U32(static_cast<std::uint32_t>(item.PackedSize()));
        w.U32(static_cast<std::uint32_t>(item.UnpackedSize()));
    }
    return out;
}

} // namespace

ZipSalvage::ZipSalvage(ZipContext& context, Stream& out, std::string targetName)
    : context_(context), out_(out), targetName_(std::move(targetName)), reader_(context) {}

bool ZipSalvage::ReadLocal(const TDirItem& item, Local& local) {
    FileStream& file = *context_.File;
    std::uint8_t raw[kLocalHeaderSize];
    file.Seek(item.HeaderOffset());
    ByteReader in(raw, file.ReadFully(raw, sizeof raw));
    if (!ReadRecord(in, local.Header) || local.Header.Signature != kLocalHeaderSignature)
        return false;
    const std::size_t nameLength = local.Header.NameLength;
    std::vector<std::uint8_t> tail(nameLength + local.Header.ExtraLength);
    if (file.ReadFully(tail.data(), tail.size()) != tail.size())
        return false;
    local.Extra = ExtraField::Read(tail.data() + nameLength, tail.size() - nameLength);
    local.DataStart = item.HeaderOffset() + kLocalHeaderSize + tail.size();
    return true;
}

bool ZipSalvage::Intact(const TDirItem& item, const Local& local) {
    const LocalHeader& h = local.Header;
    if (h.Method != item.Record.Method ||
        (h.Flags & kFlagEncrypted) != (item.Record.Flags & kFlagEncrypted))
        return false;
    const std::uint64_t limit = context_.Dir.DirectoryStart;
    return local.DataStart <= limit && item.PackedSize() <= limit - local.DataStart;
}

void ZipSalvage::Put(const void* data, std::size_t size) {
    errno = 0;
    if (out_.Write(data, size) != size)
        throw TargetWriteError(ZipError::CannotWrite, targetName_,
                               std::strerror(errno != 0 ? errno : EIO));
}

void ZipSalvage::CopyFromSource(std::uint64_t from, std::uint64_t length) {
    FileStream& file = *context_.File;
    buffer_.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(length, 1))));
    for (std::uint64_t done = 0; done < length;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), length - done));
        file.Seek(from + done);
        if (file.ReadFully(buffer_.data(), want) != want)
            throw EZipException(ZipError::DataNotVerified);
        Put(buffer_.data(), want);
        done += want;
    }
}

ZipSalvage::Outcome ZipSalvage::CopyIntact(const TDirItem& item, const Local& local) {
    const std::uint64_t offset = out_.Size();
    out_.Seek(offset);
    const std::vector<std::uint8_t> header = localHeaderOf(item, keptBlocks(local.Extra));
    Put(header.data(), header.size());
    CopyFromSource(local.DataStart, item.PackedSize());
    if (item.Record.Flags & kFlagDataDescriptor) {
        const std::vector<std::uint8_t> descriptor = descriptorOf(item);
        Put(descriptor.data(), descriptor.size());
    }
    TDirItem copy = item;
    copy.ExtraBlocks = keptBlocks(std::move(copy.ExtraBlocks));
    copy.SetHeaderOffset(offset);
    dir_.Items.Append(std::move(copy));
    return Outcome::Copied;
}

ZipSalvage::Outcome ZipSalvage::WriteFresh(const TDirItem& item, Stream* data, bool verified,
                                           bool encrypt) {
    const std::uint64_t size = data ? data->Size() : 0;
    std::uint32_t crc = 0;
    if (data) {
        data->Seek(0);
        buffer_.resize(kChunk);
        for (std::size_t got; (got = data->ReadFully(buffer_.data(), buffer_.size())) > 0;)
            crc = Crc32Update(crc, buffer_.data(), got);
    }
    // AE-2 stores no CRC-32; any other entry's own CRC-32 proves what was read.
    const std::optional<AesExtraField> aesField = item.AesField();
    const bool crcStored = !aesField || aesField->VendorVersion == kAesVendorVersion1;
    const bool sound = !data || verified || (crcStored && crc == item.Record.Crc32);
    if (!sound && size == 0)
        throw EZipException(ZipError::EntryUnreadable, "nothing of its data could be read");
    lastRecovered_ = size;
    // Salvaged AES data is encrypted again as AES, never in the weaker traditional way.
    const bool aes = encrypt && item.UsesAes();
    TDirItem copy = item;
    CentralRecord& r = copy.Record;
    r.Flags = static_cast<std::uint16_t>((item.Record.Flags & kFlagUtf8) |
                                         (encrypt ? kFlagEncrypted : 0));
    r.Method = aes ? kMethodAes : kMethodStored;
    // Damaged data keeps the entry's own CRC-32, so every tester still fails it; as AES it
    // goes out as AE-1, whose CRC-32 is checked.
    const AesExtraField aesOut{.VendorVersion = sound ? kAesVendorVersion2 : kAesVendorVersion1,
                               .Method = kMethodStored};
    const std::uint32_t keptCrc = sound ? crc : item.Record.Crc32;
    r.Crc32 = aes && sound ? 0 : keptCrc;
    copy.ExtraBlocks = keptBlocks(std::move(copy.ExtraBlocks));
    copy.ExtraBlocks.Remove(kAesExtraTag);
    ExtraField localExtra;
    if (aes) {
        copy.ExtraBlocks.Append(MakeAesBlock(aesOut));
        localExtra.Append(MakeAesBlock(aesOut));
    }
    const std::unique_ptr<EntryCipher> cipher = MakeEntryCipher(copy, context_.Archiver.Password);
    const std::uint64_t packed = size + (cipher ? cipher->HeaderSize() + cipher->TrailerSize() : 0);
    r.VersionNeeded = aes ? kVersionAes : packed >= kSaturated32 ? kVersionZip64 : kVersionDefault;
    copy.SetUnpackedSize(size);
    copy.SetPackedSize(packed);

    const std::uint64_t offset = out_.Size();
    out_.Seek(offset);
    const std::vector<std::uint8_t> header = localHeaderOf(copy, localExtra);
    Put(header.data(), header.size());
    if (cipher) {
        const std::vector<std::uint8_t> prefix =
            cipher->MakeHeader(keptCrc, context_.Archiver.RandomSource);
        Put(prefix.data(), prefix.size());
    }
    if (data) {
        data->Seek(0);
        for (std::size_t got; (got = data->ReadFully(buffer_.data(), buffer_.size())) > 0;) {
            if (cipher)
                cipher->Encrypt(buffer_.data(), got);
            Put(buffer_.data(), got);
        }
    }
    if (cipher) {
        const std::vector<std::uint8_t> trailer = cipher->MakeTrailer();
        Put(trailer.data(), trailer.size());
    }
    copy.SetHeaderOffset(offset);
    dir_.Items.Append(std::move(copy));
    return sound ? Outcome::Copied : Outcome::Salvaged;
}

Stream& ZipSalvage::Decode(const TDirItem& item) {
    if (!scratch_) {
        const std::string folder = TemporaryFolder(context_.Archiver.TempDir);
        scratch_ = FileStream::CreateAnonymous(folder);
        if (!scratch_)
            throw EZipException(ZipError::CannotCreateFile, folder + "/FC");
    }
    scratch_->Truncate(0);
    scratch_->Seek(0);
    reader_.Read(item, *scratch_, nullptr, true);
    return *scratch_;
}

ZipSalvage::Outcome ZipSalvage::AddEntry(const TDirItem& item) {
    RequireNotOverlapping(item);
    Local local;
    const bool found = ReadLocal(item, local);
    const bool whole = found && !item.Truncated && Intact(item, local);
    if (!IsDecodable(item)) {
        // Data the engine cannot decode is kept as it is, or named as lost.
        if (whole)
            return CopyIntact(item, local);
        RequireDecodable(item);
    }
    if (item.IsFolder()) {
        if (whole && item.PackedSize() == 0)
            return CopyIntact(item, local);
        return WriteFresh(item, nullptr, true, false);
    }
    if (!found)
        throw EZipException(ZipError::EntryUnreadable, "its local header is missing");
    // Intact data is only verified: it goes over as it is, without a scratch copy.
    DiscardStream sink;
    const ZipEntryReader::Result result = reader_.Read(item, sink, nullptr, true);
    const bool verified = result == ZipEntryReader::Result::Verified;
    if (result == ZipEntryReader::Result::Skipped) {
        // No password opened it: intact encrypted data still goes over as it is.
        if (whole)
            return CopyIntact(item, local);
        throw EZipException(ZipError::PasswordNeeded);
    }
    if (verified && whole)
        return CopyIntact(item, local);
    if (item.IsEncrypted() && whole) {
        // A wrong password can pass the check (the traditional check byte once in 256) and
        // then reads as damage: the entry keeps its own bytes, which the right password opens.
        lastRecovered_ = item.UnpackedSize();
        CopyIntact(item, local);
        return Outcome::Salvaged;
    }
    return WriteFresh(item, &Decode(item), verified, item.IsEncrypted());
}

ZipSalvage::Outcome ZipSalvage::Add(const TDirItem& item) {
    const std::uint64_t start = out_.Size();
    try {
        return AddEntry(item);
    } catch (...) {
        // Nothing of a failed entry stays; its directory record was never made.
        out_.Truncate(start);
        out_.Seek(start);
        throw;
    }
}

void ZipSalvage::Finish() {
    dir_.ArchiveComment = context_.Dir.ArchiveComment;
    const std::uint64_t offset = out_.Size();
    const std::vector<std::uint8_t> bytes = dir_.BuildCentralDirectory(offset);
    out_.Seek(offset);
    Put(bytes.data(), bytes.size());
}

} // namespace vst
