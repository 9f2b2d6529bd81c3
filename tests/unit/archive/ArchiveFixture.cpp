/*
 * Sets up an engine that writes into a temporary folder and reads the result back by separate
 * means. The checks open the archive file again and parse its records directly, so a mistake in
 * the writer's own bookkeeping cannot hide itself. Only storedNames asks the engine for its
 * directory.
 */
#include "ArchiveFixture.h"

#include "ZipCrypt.h"
#include "ZipDirReader.h"

#include <zlib.h>

#include <filesystem>

namespace vst::test {

ArchiveTest::ArchiveTest() {
    zip.FileName = archivePath();
    zip.Zip64Mode = zmAuto;
    zip.BaseDir = tmp.path().string();
}

std::uint64_t ArchiveTest::archiveSize() const {
    return std::filesystem::file_size(archivePath());
}

TZipDirManager ArchiveTest::readBack() const {
    auto file = FileStream::Open(archivePath(), FileStream::Access::Read);
    TZipDirManager dir;
    ReadCentralDirectory(*file, dir);
    return dir;
}

std::string ArchiveTest::entryData(const TDirItem& item, const std::string& password) const {
    auto file = FileStream::Open(archivePath(), FileStream::Access::Read);
    std::uint8_t raw[kLocalHeaderSize];
    file->Seek(item.HeaderOffset());
    file->ReadFully(raw, sizeof raw);
    ByteReader in(raw, sizeof raw);
    LocalHeader local;
    ReadRecord(in, local);
    EXPECT_EQ(local.Signature, kLocalHeaderSignature);
    // The data follows the name and extra field, whose lengths are taken from the local header
    // because its extra field may differ in size from the one in the central directory.
    file->Seek(item.HeaderOffset() + kLocalHeaderSize + local.NameLength + local.ExtraLength);
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(item.PackedSize()));
    file->ReadFully(packed.data(), packed.size());
    if (item.IsEncrypted()) {
        // The encryption header is decrypted along with the data, since it advances the cipher's
        // keys; only then is it dropped.
        TraditionalCipher cipher(password);
        cipher.Decrypt(packed.data(), packed.size());
        packed.erase(packed.begin(), packed.begin() + kEncryptionHeaderSize);
    }
    if (item.Record.Method == kMethodStored)
        return {packed.begin(), packed.end()};
    std::string out(static_cast<std::size_t>(item.UnpackedSize()), '\0');
    z_stream s{};
    // Negative window bits select raw deflate, as zip entries carry no zlib header.
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = packed.data();
    s.avail_in = static_cast<uInt>(packed.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    // The output buffer has exactly the recorded size, so one call must reach the end of the
    // stream; a larger entry would fail here.
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    inflateEnd(&s);
    EXPECT_EQ(Crc32Update(0, out.data(), out.size()), item.Record.Crc32);
    return out;
}

void ArchiveTest::addText(const std::string& name, const std::string& content) {
    MemoryStream source(std::vector<std::uint8_t>(content.begin(), content.end()));
    zip.AddEntryFromStream(name, source, 0, faAttr::Archive);
}

std::vector<std::string> ArchiveTest::storedNames() const {
    std::vector<std::string> names;
    for (const TDirItem& item : zip.Directory().Items())
        names.push_back(item.StoredName);
    return names;
}

} // namespace vst::test
