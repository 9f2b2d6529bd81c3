/*
 * Checks that AES-encrypted ZIP archives pass between vst-cli and 7-Zip in both directions, and
 * that vst-cli tells a wrong password from damaged data. SetUp fills src with big incompressible,
 * big compressible, tiny and empty content. The exchange tests pack that folder with one tool,
 * test and extract it with the other and compare byte for byte; the failure tests read exit codes
 * and messages. vst-cli stores the full path without its leading slash, while 7-Zip here starts at
 * src, so the two directions look for the copies in different places.
 */
#include "Process.h"
#include "TempDir.h"
#include "ZipTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

// AES-256 archives between vst-cli and 7-Zip, both ways. Python's zipfile cannot read AES
// entries and has no say here.
class ZipAesInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 gen(5);
        std::string noise(2500000, '\0'); // more than one chunk, does not compress
        for (char& c : noise)
            c = static_cast<char>(gen());
        std::string text;
        while (text.size() < 3000000)
            text += "line " + std::to_string(gen() % 100000) + " of a text that compresses\n";
        tmp.write("src/noise.bin", noise);
        tmp.write("src/text.txt", text);
        tmp.write("src/small.txt", "hello");
        tmp.write("src/empty.txt", "");
    }

    // Every file below src, compared byte for byte with its copy below folder/<tmp>/src.
    void expectSameTree(const fs::path& folder) {
        // relative_path() drops the leading slash: with a temporary folder /tmp/x the copy is
        // looked for in folder/tmp/x/src.
        const fs::path copy = folder / tmp.path().relative_path() / "src";
        for (const char* name : {"noise.bin", "text.txt", "small.txt", "empty.txt"})
            EXPECT_EQ(readFile(copy / name), readFile(tmp / "src" / name)) << name;
    }

    // Flips one byte inside the data of the entry whose stored name ends with name.
    void flipDataByte(const fs::path& archive, const std::string& name) {
        std::string bytes = readFile(archive);
        // The AES extra field, whose ID 0x9901 is stored low byte first, has to follow the name
        // directly. The first match is the local header, as the central directory comes after the
        // data.
        const std::size_t header = bytes.find(name + "\x01\x99");
        ASSERT_NE(header, std::string::npos);
        // Past the name come 11 bytes of extra field, then 16 of salt and 2 of password check for
        // AES-256; 100 more land in the ciphertext. For text.txt that is 8 + 11 + 18 + 100 = 137
        // bytes after the match.
        bytes[header + name.size() + 11 + 18 + 100] ^= 0x01;
        std::ofstream(archive, std::ios::binary) << bytes;
    }

    fs::path archive() const { return tmp / "out.zip"; }

    TempDir tmp;
};

TEST_F(ZipAesInteropTest, SevenZipTestsAndExtractsWhatCreateAesWrites) {
    for (const char* level : {"0", "6"}) {
        // The second level must not find the first level's archive in place.
        fs::remove(archive());
        const ProcessResult r = vstZip({"create", archive().string(), "-l", level, "-p", "s3cret",
                                        "--aes", (tmp / "src").string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const ProcessResult listing =
            runProcess("7z", {"l", "-slt", "-ps3cret", archive().string()});
        EXPECT_NE(listing.output.find("Method = AES-256"), std::string::npos) << listing.output;
        const ProcessResult test = sevenZipTest(archive(), "s3cret");
        EXPECT_EQ(test.exitCode, 0) << test.output;
        EXPECT_NE(sevenZipTest(archive(), "wrong").exitCode, 0);
        const fs::path out = tmp / ("7z-" + std::string(level));
        const ProcessResult extract = sevenZipExtract(archive(), out, "s3cret");
        ASSERT_EQ(extract.exitCode, 0) << extract.output;
        expectSameTree(out);
    }
}

struct SevenZipCase {
    const char* level;
    const char* strength;
};

class SevenZipAesTest : public ZipAesInteropTest,
                        public ::testing::WithParamInterface<SevenZipCase> {};

// 7-Zip's AES archives, stored and deflated: vst-cli tests and extracts them byte for byte.
TEST_P(SevenZipAesTest, VstCliTestsAndExtracts) {
    const ProcessResult made =
        runProcess("7z", {"a", "-tzip", "-mem=" + std::string(GetParam().strength), "-ps3cret",
                          "-mx" + std::string(GetParam().level), "-bd", archive().string(),
                          (tmp / "src").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const ProcessResult test = vstZip({"test", archive().string(), "-p", "s3cret"});
    EXPECT_EQ(test.exitCode, 0) << test.output;
    const ProcessResult extract =
        vstZip({"extract", archive().string(), "-d", (tmp / "x").string(), "-p", "s3cret"});
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    for (const char* name : {"noise.bin", "text.txt", "small.txt", "empty.txt"})
        EXPECT_EQ(readFile(tmp / "x/src" / name), readFile(tmp / "src" / name)) << name;
}

// Level 0 stores the files, 5 and 1 compress them; the last row also switches to the 128-bit key,
// which has a shorter salt.
INSTANTIATE_TEST_SUITE_P(Methods, SevenZipAesTest,
                         ::testing::Values(SevenZipCase{"0", "AES256"}, SevenZipCase{"5", "AES256"},
                                           SevenZipCase{"1", "AES128"}));

TEST_F(ZipAesInteropTest, AWrongPasswordAndAFlippedByteSayWhatIsWrong) {
    ASSERT_EQ(
        vstZip({"create", archive().string(), "-p", "s3cret", "--aes", (tmp / "src").string()})
            .exitCode,
        0);
    const ProcessResult wrong = vstZip({"test", archive().string(), "-p", "guess"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.output.find("Wrong password. File: " + tmp.path().relative_path().string() +
                                "/src/text.txt\n"),
              std::string::npos)
        << wrong.output;

    // From here the password is right and the data is wrong, so the message has to change.
    flipDataByte(archive(), "text.txt");
    const ProcessResult flipped = vstZip({"test", archive().string(), "-p", "s3cret"});
    EXPECT_EQ(flipped.exitCode, 1);
    EXPECT_NE(flipped.output.find("text.txt. Message: AES authentication failed"),
              std::string::npos)
        << flipped.output;
    EXPECT_EQ(flipped.output.find("Wrong password"), std::string::npos) << flipped.output;
    const ProcessResult extract =
        vstZip({"extract", archive().string(), "-d", (tmp / "x").string(), "-p", "s3cret"});
    EXPECT_EQ(extract.exitCode, 1);
    // The file that failed must not be left behind, while the others are still extracted.
    EXPECT_FALSE(fs::exists(tmp / "x" / tmp.path().relative_path() / "src/text.txt"));
    EXPECT_EQ(readFile(tmp / "x" / tmp.path().relative_path() / "src/small.txt"), "hello");
}

TEST_F(ZipAesInteropTest, AesNeedsAPassword) {
    const ProcessResult r = vstZip({"create", archive().string(), "--aes", (tmp / "src").string()});
    // Status 2 stands for a bad command line, unlike the 1 for a failing archive, and nothing may
    // be left at the archive path.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("--aes needs a password"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(archive()));
}

} // namespace
} // namespace vst::test
