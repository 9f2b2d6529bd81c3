/*
 * Reads fixture archives with odd or damaged structure, and checks that each listed file is either
 * extracted or accounted for by a failure. The parameterised test copies a fixture to the place
 * the reader uses, lists it, tests it, closes it and then extracts it through the helpers of
 * ReadTest. The single tests after it cover the wording of errors, a comment cut short, a disk
 * that refuses more data and links that were there before the run. Their failure handlers and
 * reader settings go in before the helper that starts the run.
 */
#include "FaultInjection.h"
#include "ReadFixture.h"
#include "TempDir.h"
#include "ZipTools.h"

#include <filesystem>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

// names holds the listing in archive order, damagedDirectory the expected answer of
// DirectoryRecovered. An empty testFailures means that every entry has to verify.
struct ForeignCase {
    const char* file;
    std::vector<std::string> names;
    bool damagedDirectory;
    std::vector<int> testFailures; // native errors of TestMatching
};

class ForeignArchiveTest : public ReadTest, public ::testing::WithParamInterface<ForeignCase> {};

// Every entry of the directory is listed, and extracted or named in a failure; a directory
// that had to be made by scanning says so.
TEST_P(ForeignArchiveTest, ListsTestsAndExtractsEveryEntry) {
    const ForeignCase& c = GetParam();
    // A copy, so the reader never opens the fixture itself.
    fs::copy_file(fixturesDir() / c.file, archive());
    openReader();
    EXPECT_EQ(listNames(), c.names);
    EXPECT_EQ(reader.DirectoryRecovered(), c.damagedDirectory);
    reader.TestMatching("*.*", 0x28BF);
    reader.Close();
    std::vector<int> natives;
    for (const Failure& f : failures)
        natives.push_back(f.nativeError);
    EXPECT_EQ(natives, c.testFailures);
    // The failures of the test run would otherwise be counted again in the sum below.
    failures.clear();
    extractAll();
    std::size_t extracted = 0;
    for (const std::string& name : c.names)
        if (name.back() != '/' && fs::is_regular_file(tmp / "out" / name))
            ++extracted;
    std::size_t files = 0;
    // The comparison adds 1 for a file and 0 for a folder, whose name ends in a slash. name.back()
    // needs a name that is not empty.
    for (const std::string& name : c.names)
        files += name.back() != '/';
    // No file may be lost silently. An archive with one entry that cannot be unpacked gives 0
    // extracted plus 1 failure, equal to its 1 file.
    EXPECT_EQ(extracted + failures.size(), files);
}

// Files only: a case that uses this list expects no entry for the docs folder.
const std::vector<std::string> kDocsFiles = {"docs/a.txt", "docs/b.txt", "docs/c.txt"};

// Three cases expect a directory made by scanning. comment-length-past-end.zip has no entries and
// still counts as undamaged. The last two list their entry normally and fail only when it is
// tested, with 62 and 63. The tests are numbered because GoogleTest allows no dots or dashes in
// their names.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ForeignArchiveTest,
    ::testing::Values(ForeignCase{"junk-after-end.zip", kDocsEntries, false, {}},
                      ForeignCase{"count-too-low.zip", kDocsEntries, true, {}},
                      ForeignCase{"no-end-record.zip", kDocsEntries, true, {}},
                      ForeignCase{"zero-length-file-no-directory.zip",
                                  {"docs/empty.txt", "docs/a.txt"},
                                  true,
                                  {}},
                      ForeignCase{"unicode-path-extra.zip", {"caf\xC3\xA9.txt"}, false, {}},
                      ForeignCase{"sfx-zip64.zip", kDocsFiles, false, {}},
                      ForeignCase{"locator-signature-in-comment.zip", kDocsFiles, false, {}},
                      ForeignCase{"comment-length-past-end.zip", {}, false, {}},
                      ForeignCase{"dos-folder-bit-file.zip", {"plain.txt"}, false, {}},
                      ForeignCase{"bzip2-entry.zip", {"docs/a.txt"}, false, {62}},
                      ForeignCase{"aes-entry.zip", {"secret.txt"}, false, {63}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(ReadTest, WhyAnEntryCannotBeReadIsSaid) {
    EXPECT_EQ(EZipException(ZipError::UnsupportedMethod, "12 (bzip2)").ErrorMessage,
              "compression method 12 (bzip2) is not supported");
    EXPECT_EQ(EZipException(ZipError::UnknownAes).ErrorMessage, "Unknown kind of AES encryption");
    EXPECT_EQ(EZipException(ZipError::PasswordNeeded).ErrorMessage, "A password is needed");
}

TEST_F(ReadTest, AUnixModeOfARegularFileMakesAFileWhateverTheDosByte) {
    fs::copy_file(fixturesDir() / "dos-folder-bit-file.zip", archive());
    extractAll();
    EXPECT_TRUE(failures.empty());
    // Had the DOS byte decided, plain.txt would be a folder and there would be no text to read.
    EXPECT_EQ(readFile(tmp / "out/plain.txt"), "a regular file\n");
}

TEST_F(ReadTest, TheCommentCutShortIsKept) {
    fs::copy_file(fixturesDir() / "comment-length-past-end.zip", archive());
    openReader();
    // The length field promises more bytes than the file has; those that are there are returned.
    EXPECT_EQ(reader.ArchiveComment(), "cut comment");
}

TEST_F(ReadTest, TestingNeedsNoScratchSpace) {
    craft({{"a.txt", std::string(100000, 'a'), true}});
    // This folder does not exist, so a test run that tried to make a scratch file in it would
    // fail.
    reader.TempDir = (tmp / "no/such/folder").string();
    testAll();
    EXPECT_TRUE(failures.empty());
}

TEST_F(ReadTest, AWriteFailureSaysWhatFailedWithTheSystemsReason) {
    craft({{"big.txt", std::string(200000, 'b'), true}});
    std::vector<std::string> messages;
    reader.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string&, TZipProcessOperation,
                                      int native, int, const std::string& message,
                                      TZipAction& action) {
        EXPECT_EQ(native, 61);
        messages.push_back(message);
        action = fxaIgnore;
    };
    {
        // The entry needs 200000 bytes and the limit is 50000, so writing stops partway with
        // EFBIG, whose system text is "File too large". The block keeps the limit to the
        // extraction alone.
        const FileSizeLimit full(50000);
        extractAll();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot write \"big.txt\": File too large");
    // The part that was written before the failure must not stay under the entry's name.
    EXPECT_FALSE(fs::exists(tmp / "out/big.txt"));
}

// A link below the chosen folder, made by an earlier extraction or by anyone, is never
// written through; a restore in place still follows the paths as the disk has them.
TEST_F(ReadTest, ExtractionIntoAFolderNeverWritesThroughALinkBelowIt) {
    fs::create_directories(tmp / "elsewhere");
    craft({craftLink("d", (tmp / "elsewhere").string())});
    extractAll();
    ASSERT_TRUE(fs::is_symlink(tmp / "out/d"));
    fs::remove(archive());
    // The link now comes from an earlier run, so the error is 66; EscapeTest gets 19 for a link
    // made in the same run. The second entry would also need a new folder behind the link, and
    // that must not be made either.
    craft({{"d/file", "through the link"}, {"d/sub/deeper", "through the link"}});
    extractAll();
    EXPECT_FALSE(fs::exists(tmp / "elsewhere/file"));
    EXPECT_FALSE(fs::exists(tmp / "elsewhere/sub"));
    ASSERT_EQ(failures.size(), 2u);
    for (const Failure& f : failures)
        EXPECT_EQ(f.nativeError, 66) << f.name;
    EXPECT_EQ(EZipException(ZipError::SymbolicLinkInPath, "/x/d").ErrorMessage,
              "Not extracted: \"/x/d\" is a symbolic link");

    failures.clear();
    fs::create_directories(tmp / "inplace");
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "inplace/d");
    fs::remove(archive());
    // Stored names have no leading slash. With BaseDir empty the entry goes back to the absolute
    // path, and there the link at inplace/d is followed.
    craft({{(tmp / "inplace/d/file").string().substr(1), "in place"}});
    reader.BaseDir.clear();
    extractAll();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(readFile(tmp / "elsewhere/file"), "in place");
}

} // namespace
} // namespace vst::test
