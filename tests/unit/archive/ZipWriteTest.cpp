/*
 * Creates archives and checks the written records, down to single header bytes, against the zip
 * format. The tests set the compression, password or Zip64 options before Open, add entries from
 * text or through file masks, and examine the file only after Close has finished it. Most values
 * are checked through readBack; the encryption header and the local Zip64 block are read straight
 * from the file. Others cover the archive's own permissions and how Unix modes, links and folders
 * are stored.
 */
#include "ArchiveFixture.h"
#include "FileModes.h"
#include "ZipInspect.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vst::test {
namespace {

using WriteTest = ArchiveTest;

TEST_F(WriteTest, CreateThenCloseLeavesTheBareEndRecord) {
    zip.Open(ZipOpenMode::Create);
    zip.Close();
    const std::string bytes = readFile(archivePath());
    // An end record without a comment is 22 bytes: a 4-byte signature and 18 bytes of disk
    // numbers, counts, directory size and offset, and comment length. With no entries all of these
    // are zero.
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x05\x06", 4));
    EXPECT_EQ(bytes.substr(4), std::string(18, '\0'));
}

// An archive may hold private files: under the usual umask, and over an older file of the
// same name that others could read, it is the owner's only.
TEST_F(WriteTest, ANewArchiveIsReadableByItsOwnerOnly) {
    // Under this umask a file created with the default mode would come out as 644, so 600 can only
    // result from a mode chosen by the archiver.
    const ScopedUmask umask(022);
    for (const bool olderFile : {false, true}) {
        std::filesystem::remove(archivePath());
        if (olderFile) {
            std::ofstream(archivePath()) << "older";
            // Writing into an existing file keeps its mode, so this round fails if the archive
            // merely truncates the older file.
            std::filesystem::permissions(archivePath(), static_cast<std::filesystem::perms>(0644));
        }
        zip.Open(ZipOpenMode::Create);
        addText("secret.txt", "key");
        zip.Close();
        EXPECT_EQ(StatMode(archivePath()), "600") << "over an older file: " << olderFile;
    }
}

struct EmptyCase {
    int mode;
    const char* password;
};

class EmptyFileTest : public ArchiveTest, public ::testing::WithParamInterface<EmptyCase> {};

// Deflating no data would still produce 2 bytes, so an empty file is stored whatever the mode. The
// CRC-32 of no bytes is 0.
TEST_P(EmptyFileTest, IsStoredWithZeroSizesAtAnyLevel) {
    zip.SetCompressionMode(GetParam().mode);
    zip.Password = GetParam().password;
    zip.Open(ZipOpenMode::Create);
    addText("empty.txt", "");
    zip.Close();
    const TZipDirManager dir = readBack();
    const TDirItem& item = dir.Items[0];
    EXPECT_EQ(item.Record.Method, kMethodStored);
    EXPECT_EQ(item.Record.Crc32, 0u);
    EXPECT_EQ(item.UnpackedSize(), 0u);
    // The 12-byte encryption header is written even without content and counts as packed data.
    EXPECT_EQ(item.PackedSize(), *GetParam().password ? 12u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, EmptyFileTest,
                         ::testing::Values(EmptyCase{0, ""}, EmptyCase{1, ""}, EmptyCase{6, ""},
                                           EmptyCase{9, ""}, EmptyCase{6, "pw"}),
                         [](const ::testing::TestParamInfo<EmptyCase>& info) {
                             // Mode 6 occurs twice, so the name needs the second part to stay
                             // unique: Mode6Plain and Mode6Encrypted.
                             return "Mode" + std::to_string(info.param.mode) +
                                    (*info.param.password ? "Encrypted" : "Plain");
                         });

TEST_F(WriteTest, EveryModeWritesDataThatReadsBack) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i % 97) + " of a backup\n";
    for (int mode : {0, 1, 6, 9}) {
        zip.SetCompressionMode(mode);
        zip.Open(ZipOpenMode::Create);
        addText("a.txt", text);
        zip.Close();
        // The item is copied because the directory returned by readBack is gone at the end of this
        // statement.
        const TDirItem item = readBack().Items[0];
        EXPECT_EQ(item.Record.Method, mode == 0 ? kMethodStored : kMethodDeflated) << mode;
        // The high byte 3 stands for Unix, and the low byte 0x14 is 20, version 2.0 of the format.
        EXPECT_EQ(item.Record.VersionMadeBy, 0x0314) << mode;
        EXPECT_EQ(item.Record.VersionNeeded, 20) << mode;
        EXPECT_EQ(entryData(item), text) << mode;
        if (mode == 0) {
            EXPECT_EQ(item.PackedSize(), text.size());
        }
    }
}

TEST_F(WriteTest, CompressionModeAndLevelSetEachOther) {
    // The index is the mode: 0 is clNone, 1 to 3 clFastest, 4 to 6 clNormal, 7 to 9 clMax. The way
    // back is not symmetric: clNormal sets the top of its range, 6.
    const TZipCompressionLevel levels[] = {clNone,   clFastest, clFastest, clFastest, clNormal,
                                           clNormal, clNormal,  clMax,     clMax,     clMax};
    for (int mode = 0; mode <= 9; ++mode) {
        zip.SetCompressionMode(mode);
        EXPECT_EQ(zip.CompressionLevel(), levels[mode]) << mode;
    }
    zip.SetCompressionLevel(clNormal);
    EXPECT_EQ(zip.CompressionMode(), 6);
    try {
        zip.SetCompressionMode(10);
        FAIL() << "mode 10 accepted";
    } catch (const EZipException& e) {
        EXPECT_EQ(e.NativeError, 5);
    }
    // The rejected mode must leave the earlier setting in place.
    EXPECT_EQ(zip.CompressionMode(), 6);
}

TEST_F(WriteTest, EncryptionHeaderEndsWithTheTopCrcBytes) {
    // Constant bytes in place of random ones make the start of the decrypted header predictable.
    zip.RandomSource = [](std::uint8_t* out, std::size_t n) { std::fill(out, out + n, 0x5A); };
    zip.Password = "secret";
    zip.Open(ZipOpenMode::Create);
    addText("a.txt", "confidential contents");
    zip.Close();
    const TDirItem item = readBack().Items[0];
    EXPECT_TRUE(item.IsEncrypted());
    EXPECT_EQ(entryData(item, "secret"), "confidential contents");

    auto file = FileStream::Open(archivePath(), FileStream::Access::Read);
    std::uint8_t header[12];
    // The header follows the fixed local header and the 5 characters of "a.txt"; this holds only
    // while the entry has no local extra field.
    file->Seek(kLocalHeaderSize + 5);
    file->ReadFully(header, sizeof header);
    TraditionalCipher cipher("secret");
    // The cipher's keys change with every byte, so decryption has to begin at the first header
    // byte even though the last two are of most interest.
    cipher.Decrypt(header, sizeof header);
    EXPECT_EQ(header[0], 0x5A);
    // For a CRC of 0x11223344 the shift by 16 and the cast leave 0x22, and the shift by 24 leaves
    // 0x11.
    EXPECT_EQ(header[10], static_cast<std::uint8_t>(item.Record.Crc32 >> 16));
    EXPECT_EQ(header[11], static_cast<std::uint8_t>(item.Record.Crc32 >> 24));
}

TEST_F(WriteTest, Zip64AlwaysSaturatesSizesAndOffsets) {
    zip.Zip64Mode = zmAlways;
    zip.Open(ZipOpenMode::Create);
    addText("a.txt", "small");
    addText("b.txt", "also small");
    zip.Close();
    const TZipDirManager dir = readBack();
    for (std::size_t i = 0; i < 2; ++i) {
        const TDirItem& item = dir.Items[i];
        EXPECT_EQ(item.Record.VersionNeeded, kVersionZip64);
        // The 32-bit fields hold only the marker value. The real numbers are in the Zip64 extra
        // field, from which UnpackedSize() below still gets 10.
        EXPECT_EQ(item.Record.PackedSize, kSaturated32);
        EXPECT_EQ(item.Record.UnpackedSize, kSaturated32);
        EXPECT_EQ(item.Record.HeaderOffset, kSaturated32);
    }
    EXPECT_EQ(dir.Items[1].UnpackedSize(), 10u);
    EXPECT_EQ(entryData(dir.Items[1]), "also small");
    // Local header: both sizes saturated, a 20-byte Zip64 block after the name.
    auto file = FileStream::Open(archivePath(), FileStream::Access::Read);
    std::uint8_t raw[kLocalHeaderSize + 5 + kZip64LocalExtraSize];
    file->ReadFully(raw, sizeof raw);
    ByteReader in(raw, sizeof raw);
    LocalHeader local;
    ReadRecord(in, local);
    EXPECT_EQ(local.PackedSize, kSaturated32);
    EXPECT_EQ(local.UnpackedSize, kSaturated32);
    EXPECT_EQ(local.ExtraLength, kZip64LocalExtraSize);
    ByteReader extra(raw + kLocalHeaderSize + 5, kZip64LocalExtraSize);
    // The block is an ID of 1, a length of 16 and two 8-byte sizes, together 2 + 2 + 16 = 20
    // bytes. The unpacked size comes first: 5 for "small".
    EXPECT_EQ(extra.U16(), 1);
    EXPECT_EQ(extra.U16(), 16);
    EXPECT_EQ(extra.U64(), 5u);
}

TEST_F(WriteTest, SourceOf4GiBWithZip64DisabledFailsAsNeedingZip64) {
    zip.Zip64Mode = zmDisabled;
    const auto big = tmp / "big.bin";
    // 2^32 is one more than a 32-bit size field can hold. The file is sparse, so it takes up
    // almost no disk space.
    makeSparseFile(big, 0x1'0000'0000ull);
    int native = 0;
    zip.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string&, TZipProcessOperation,
                                   int n, int, const std::string&, TZipAction&) { native = n; };
    zip.FileMasks = {big.string()};
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();
    EXPECT_EQ(native, 43);
    // Only the end record is left, so the failed entry left no partial data behind.
    EXPECT_EQ(archiveSize(), 22u);
}

TEST_F(WriteTest, FoldersLinksAndNamesCarryTheirUnixForm) {
    tmp.mkdir("data/Folder");
    tmp.write("data/plain.txt", "x");
    tmp.write("data/Grüße.txt", "y");
    std::filesystem::create_symlink("plain.txt", tmp / "data/link");
    ::chmod((tmp / "data/plain.txt").c_str(), 0640);
    zip.BaseDir = (tmp / "data").string();
    zip.FileMasks = {"*.*"};
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();
    const TZipDirManager dir = readBack();
    ASSERT_EQ(dir.Items.Count(), 4u);
    // The three files come first in byte order and the folder last, although "Folder/" would sort
    // before "link" by name alone.
    const TDirItem& umlaut = dir.Items[0];
    const TDirItem& link = dir.Items[1];
    const TDirItem& plain = dir.Items[2];
    const TDirItem& folder = dir.Items[3];
    EXPECT_EQ(umlaut.StoredName, "Grüße.txt");
    EXPECT_TRUE(umlaut.Record.Flags & kFlagUtf8);
    EXPECT_FALSE(plain.Record.Flags & kFlagUtf8);
    // The Unix mode sits in the upper 16 bits: octal 0100640 is 0x81A0, which becomes 0x81A00000,
    // with the DOS attribute in the low bits.
    EXPECT_EQ(plain.Record.ExternalAttributes, (S_IFREG | 0640u) << 16 | faAttr::Archive);
    EXPECT_EQ(link.StoredName, "link");
    EXPECT_TRUE(S_ISLNK(link.Record.ExternalAttributes >> 16));
    // A link's data is the path it points to, not the content of plain.txt, which is "x".
    EXPECT_EQ(entryData(link), "plain.txt");
    EXPECT_EQ(folder.StoredName, "Folder/");
    EXPECT_EQ(folder.Record.Flags, kFlagFolder);
    EXPECT_EQ(folder.Record.Method, kMethodStored);
    EXPECT_EQ(folder.Record.Crc32, 0u);
    EXPECT_EQ(folder.PackedSize(), 0u);
    EXPECT_EQ(folder.Record.VersionNeeded, 20);
    EXPECT_TRUE(folder.Record.ExternalAttributes & faAttr::Directory);
    EXPECT_TRUE(S_ISDIR(folder.Record.ExternalAttributes >> 16));
}

} // namespace
} // namespace vst::test
