#include "ReadFixture.h"
#include "ZipAes.h"
#include "ZipTools.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

const std::string kPassword = "right";

std::string sampleText(std::size_t size) {
    std::string text;
    for (unsigned i = 0; text.size() < size; ++i)
        text += std::to_string(i * 2654435761u % 100000) + (i % 7 ? " " : "\n");
    text.resize(size);
    return text;
}

// About 1.5 MB: more than one chunk when written and when read.
const std::map<std::string, std::string> kEntryTexts = {
    {"big.txt", sampleText(1500000)}, {"small.txt", "hello"}, {"empty.txt", ""}};

void fixedRandom(std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(0x30 + i);
}

void writeBytes(const fs::path& file, std::uint64_t at, std::span<const std::uint8_t> bytes) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Entries of kEntryTexts written with AES-256 and a fixed salt source; the reader knows the
// password.
class AesEntryTest : public ReadTest {
protected:
    void writeAes(int level, TZip64Mode zip64 = zmAuto) {
        TZipArchiver writer;
        writer.FileName = archive().string();
        writer.Zip64Mode = zip64;
        writer.Password = kPassword;
        writer.Encryption = ZipEncryption::Aes256;
        writer.RandomSource = fixedRandom;
        writer.SetCompressionMode(level);
        writer.Open(ZipOpenMode::Create);
        for (const auto& [name, content] : kEntryTexts) {
            MemoryStream data(std::vector<std::uint8_t>(content.begin(), content.end()));
            writer.AddEntryFromStream(name, data, 0, faAttr::Archive);
        }
        writer.Close();
        reader.Password = kPassword;
    }

    const TDirItem& entry(const std::string& name) {
        for (const TDirItem& item : reader.Directory().Items())
            if (item.StoredName == name)
                return item;
        throw std::runtime_error("no entry " + name);
    }

    // Where the entry's salt starts, from its local header.
    std::uint64_t dataStart(const std::string& name) {
        openReader();
        const std::uint64_t offset = entry(name).HeaderOffset();
        reader.Close();
        const std::string bytes = readFile(archive());
        const auto u16 = [&](std::size_t at) {
            return std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8;
        };
        return offset + 30 + u16(offset + 26) + u16(offset + 28);
    }

    void flipByte(std::uint64_t at) {
        std::string bytes = readFile(archive());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        std::ofstream(archive(), std::ios::binary) << bytes;
    }

    std::vector<int> nativeErrors() const {
        std::vector<int> codes;
        for (const Failure& f : failures)
            codes.push_back(f.nativeError);
        return codes;
    }

    void expectExtractedExactly() {
        for (const auto& [name, content] : kEntryTexts)
            EXPECT_EQ(readFile(tmp / "out" / name), content) << name;
    }
};

class AesLevelTest : public AesEntryTest, public ::testing::WithParamInterface<int> {};

// Method 99, flag bit 0, version 51, CRC-32 0 and the field 0x9901 (AE-2, "AE", 256 bits,
// the data's method) in both headers; 7-Zip tests it and it reads back byte for byte.
TEST_P(AesLevelTest, EntriesAreAe2AndReadBack) {
    const int level = GetParam();
    writeAes(level);
    openReader();
    for (const TDirItem& item : reader.Directory().Items()) {
        SCOPED_TRACE(item.StoredName);
        EXPECT_EQ(item.Record.Method, kMethodAes);
        EXPECT_EQ(item.Record.Flags & kFlagEncrypted, kFlagEncrypted);
        EXPECT_EQ(item.Record.VersionNeeded, kVersionAes);
        EXPECT_EQ(item.Record.Crc32, 0u);
        const auto field = item.AesField();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->VendorVersion, 2);
        EXPECT_EQ(field->Strength, 3);
        const bool stored = level == 0 || item.UnpackedSize() == 0;
        EXPECT_EQ(field->Method, stored ? kMethodStored : kMethodDeflated);
        if (stored) {
            EXPECT_EQ(item.PackedSize(), item.UnpackedSize() + 28);
        }
    }
    const std::string bytes = readFile(archive());
    EXPECT_EQ(bytes.substr(8, 2), std::string("\x63\x00", 2)); // the first local header's method
    EXPECT_NE(bytes.find(std::string("\x01\x99\x07\x00\x02\x00"
                                     "AE\x03",
                                     9)),
              std::string::npos);
    reader.Close();

    const ProcessResult sevenZip = sevenZipTest(archive(), kPassword);
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
    testAll();
    extractAll();
    EXPECT_TRUE(failures.empty());
    expectExtractedExactly();
}

INSTANTIATE_TEST_SUITE_P(Levels, AesLevelTest, ::testing::Values(0, 1, 9));

TEST_F(AesEntryTest, AWrongPasswordIsCaughtByTheVerifier) {
    writeAes(6);
    reader.Password = "wrong";
    std::vector<std::string> asked;
    reader.OnPassword = [&](TZipBaseArchiver&, const std::string& name, std::string&, bool& skip) {
        asked.push_back(name);
        skip = true;
    };
    extractAll();
    EXPECT_EQ(asked.size(), kEntryTexts.size());
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(fs::is_empty(tmp / "out"));
    openReader();
    EXPECT_FALSE(reader.CheckEntryPassword("small.txt", "wrong"));
    EXPECT_TRUE(reader.CheckEntryPassword("small.txt", kPassword));
}

// A wrong password that passes the 2-byte verifier (1 in 65536; made here by writing its
// verifier into the entry) fails on the authentication code, and nothing reaches the target.
TEST_F(AesEntryTest, AWrongPasswordPastTheVerifierIsCaughtByTheCode) {
    writeAes(6);
    const std::uint64_t start = dataStart("big.txt");
    std::vector<std::uint8_t> salt(16);
    fixedRandom(salt.data(), salt.size());
    writeBytes(archive(), start + 16, DeriveAesKeys("wrong", salt, 3).Verifier);
    reader.Password = "wrong";
    reader.OnPassword = [](TZipBaseArchiver&, const std::string&, std::string&, bool& skip) {
        skip = true;
    };
    extractAll();
    EXPECT_EQ(nativeErrors(), std::vector<int>{68});
    EXPECT_FALSE(fs::exists(tmp / "out/big.txt"));
    for (const auto& file : fs::directory_iterator(tmp / "out"))
        ADD_FAILURE() << "left behind: " << file.path();
    openReader();
    EXPECT_FALSE(reader.CheckEntryPassword("big.txt", "wrong"));
}

// A changed byte of the data fails with the authentication error, whatever it inflates to.
TEST_P(AesLevelTest, AFlippedDataByteFailsTheCode) {
    writeAes(GetParam());
    flipByte(dataStart("big.txt") + 18 + 1000);
    testAll();
    EXPECT_EQ(nativeErrors(), std::vector<int>{68});
    EXPECT_EQ(EZipException(ZipError::AesAuthenticationFailed).ErrorMessage,
              "AES authentication failed: the data was altered or damaged, or the password is "
              "wrong");
    failures.clear();
    extractAll();
    EXPECT_EQ(nativeErrors(), std::vector<int>{68});
    EXPECT_FALSE(fs::exists(tmp / "out/big.txt"));
    EXPECT_EQ(readFile(tmp / "out/small.txt"), "hello");
}

// AE-1 keeps the CRC-32 and is held to it; AE-2 stores 0 and is not. Made here by turning
// every field of an AE-2 archive into AE-1: the entries with data then fail their check.
TEST_F(AesEntryTest, OnlyAe1EntriesAreHeldToTheirCrc) {
    writeAes(6);
    std::string bytes = readFile(archive());
    const std::string ae2("\x01\x99\x07\x00\x02\x00"
                          "AE",
                          8);
    for (std::size_t at = bytes.find(ae2); at != std::string::npos; at = bytes.find(ae2, at))
        bytes[at + 4] = 1;
    std::ofstream(archive(), std::ios::binary) << bytes;
    testAll();
    EXPECT_EQ(nativeErrors(), (std::vector<int>{8, 8})); // big.txt, small.txt; empty.txt has CRC 0
}

TEST_F(AesEntryTest, Zip64RecordsSitBesideTheAesField) {
    writeAes(6, zmAlways);
    openReader();
    EXPECT_TRUE(entry("big.txt").NeedsZip64);
    reader.Close();
    const ProcessResult sevenZip = sevenZipTest(archive(), kPassword);
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
    extractAll();
    EXPECT_TRUE(failures.empty());
    expectExtractedExactly();
}

TEST_F(AesEntryTest, ADirectoryMadeByScanningReadsAesEntries) {
    writeAes(6);
    std::string bytes = readFile(archive());
    bytes.erase(bytes.find("PK\x01\x02"));
    std::ofstream(archive(), std::ios::binary) << bytes;
    openReader();
    EXPECT_TRUE(reader.DirectoryRecovered());
    reader.Close();
    extractAll();
    EXPECT_TRUE(failures.empty());
    expectExtractedExactly();
}

// Every entry stays AES: intact ones verify with the password, and a damaged one keeps its
// own bytes (a wrong password that passed the verifier would read just like it), reported.
TEST_F(AesEntryTest, ARebuildKeepsEveryEntryAes) {
    writeAes(0);
    flipByte(dataStart("big.txt") + 18 + 10);
    const fs::path rebuilt = tmp / "rebuilt.zip";
    EXPECT_EQ(reader.Rebuild(rebuilt.string()), 1u);
    EXPECT_EQ(nativeErrors(), std::vector<int>{60});
    TZipArchiver check;
    check.FileName = rebuilt.string();
    check.Open(ZipOpenMode::ReadOnly);
    ASSERT_EQ(check.Directory().Count(), kEntryTexts.size());
    for (const TDirItem& item : check.Directory().Items()) {
        EXPECT_TRUE(item.UsesAes()) << item.StoredName;
        EXPECT_EQ(check.CheckEntryPassword(item.StoredName, kPassword),
                  item.StoredName != "big.txt")
            << item.StoredName;
    }
    const ProcessResult sevenZip = sevenZipTest(rebuilt, kPassword);
    EXPECT_NE(sevenZip.output.find("big.txt"), std::string::npos) << sevenZip.output;
}

} // namespace
} // namespace vst::test
