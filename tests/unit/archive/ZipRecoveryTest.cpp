/*
 * Opens, tests, checks and rebuilds zip archives that are cut, overwritten or patched by hand, and
 * pins the error numbers a caller sees. Tests put a damaged file at the fixture's archive path,
 * either copied from the fixtures folder or crafted in memory, then drive the shared reader over
 * it. RecoverOnOpen decides whether a broken directory ends the open or leads to a scan for
 * entries. A rebuilt archive is then read back through a second object or straight from its
 * central directory.
 */
#include "ReadFixture.h"
#include "ZipDirReader.h"
#include "ZipTools.h"

#include <filesystem>
#include <fstream>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

class RecoveryTest : public ReadTest {
protected:
    // copy_file throws when the target exists, so a test can call this once, before writing the
    // archive itself.
    void useFixture(const std::string& name) { fs::copy_file(fixturesDir() / name, archive()); }

    // The entries' data as the reader gives it, name by name, failures aside.
    std::map<std::string, std::string> contents(TZipArchiver& zip) {
        std::map<std::string, std::string> out;
        for (const TDirItem& item : zip.Directory().Items()) {
            if (item.IsFolder())
                continue;
            // Created inside the loop so that bytes from one entry never run into the next.
            MemoryStream data;
            try {
                zip.ExtractEntryToStream(item.StoredName, data);
                out[item.StoredName] = std::string(data.Data().begin(), data.Data().end());
            } catch (const EZipException&) {
                // The mark keeps a failed entry in the map, so a caller can tell it from one that
                // is not listed.
                out[item.StoredName] = "!";
            }
        }
        return out;
    }

    // Reads the fixture in place, leaving the archive path free for useFixture. A strict open of
    // this file fails with 48, so the expected contents depend on RecoverOnOpen being on by
    // default.
    std::map<std::string, std::string> soundContents() {
        TZipArchiver sound;
        sound.FileName = (fixturesDir() / "no-end-record.zip").string();
        sound.Open(ZipOpenMode::ReadOnly);
        return contents(sound);
    }

    // Returns 0 when the open succeeds, and the reader then stays open, so a caller must close it
    // before opening again.
    int openError() {
        try {
            openReader();
        } catch (const EZipException& e) {
            return e.NativeError;
        }
        return 0;
    }
};

struct FixtureCase {
    const char* file;
    int strictOpenError;              // RecoverOnOpen off
    std::vector<std::string> names;   // with recovery
    std::vector<std::string> failing; // TestMatching
    bool checkArchive;
};

// Takes WithParamInterface rather than TestWithParam because RecoveryTest already brings in the
// gtest base class, and a second copy would be ambiguous.
class DamagedFixtureTest : public RecoveryTest,
                           public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(DamagedFixtureTest, OpensTestsChecksAndRebuilds) {
    const FixtureCase& c = GetParam();
    useFixture(c.file);
    reader.RecoverOnOpen = false;
    EXPECT_EQ(openError(), c.strictOpenError);
    // Needed for crc-flipped.zip, whose strict open succeeds: its directory is intact and only the
    // data of docs/b.txt is bad.
    reader.Close();
    reader.RecoverOnOpen = true;
    openReader();
    EXPECT_EQ(listNames(), c.names);
    reader.TestMatching("*.*", 0x28BF);
    reader.Close();
    std::vector<std::string> failing;
    for (const Failure& f : failures)
        failing.push_back(f.name);
    EXPECT_EQ(failing, c.failing);
    failures.clear();
    EXPECT_EQ(reader.CheckArchive(), c.checkArchive);

    const fs::path rebuilt = tmp / "rebuilt.zip";
    // Must follow a Close, as Rebuild on an open archive fails with 37. The two checks below it
    // make sure the reader is left closed and ExtractCorruptedFiles is off afterwards.
    reader.Rebuild(rebuilt.string());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.ExtractCorruptedFiles);
    TZipArchiver check;
    check.FileName = rebuilt.string();
    // With recovery off, the open succeeds only if the rebuild wrote a usable directory.
    check.RecoverOnOpen = false;
    check.Open(ZipOpenMode::ReadOnly);
    // Damaged entries keep failing after the rebuild: their data stays under their own CRC-32.
    std::vector<std::string> stillFailing;
    check.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string& name,
                                     TZipProcessOperation, int, int, const std::string&,
                                     TZipAction&) { stillFailing.push_back(name); };
    check.TestMatching("*.*", 0x28BF);
    EXPECT_EQ(stillFailing, c.failing);
    std::vector<std::string> names;
    for (const TDirItem& item : check.Directory().Items())
        names.push_back(item.StoredName);
    EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedFixtureTest,
    ::testing::Values(FixtureCase{"cut-in-last-entry.zip", 48, kDocsEntries, {"docs/c.txt"}, true},
                      FixtureCase{"no-end-record.zip", 48, kDocsEntries, {}, true},
                      FixtureCase{"directory-overwritten.zip", 48, kDocsEntries, {}, true},
                      FixtureCase{"crc-flipped.zip", 0, kDocsEntries, {"docs/b.txt"}, true},
                      FixtureCase{"archive-in-stored-archive-no-directory.zip",
                                  48,
                                  {"outer/inner.zip", "inner/x.txt", "inner/y.txt", "outer/z.txt"},
                                  {},
                                  true}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        // Uses the index because gtest names may not hold the dots and dashes of the file names.
        return "Case" + std::to_string(info.index);
    });

TEST_F(RecoveryTest, ARebuildKeepsWhatCouldBeRead) {
    const auto expected = soundContents();
    useFixture("cut-in-last-entry.zip");
    reader.Rebuild((tmp / "rebuilt.zip").string());
    TZipArchiver rebuilt;
    rebuilt.FileName = (tmp / "rebuilt.zip").string();
    rebuilt.Open(ZipOpenMode::ReadOnly);
    EXPECT_EQ(contents(rebuilt).at("docs/c.txt"), "!");
    // The bytes that could be inflated are there, under the CRC-32 they do not match.
    rebuilt.ExtractCorruptedFiles = true;
    const auto got = contents(rebuilt);
    EXPECT_EQ(got.at("docs/a.txt"), expected.at("docs/a.txt"));
    EXPECT_EQ(got.at("docs/b.txt"), expected.at("docs/b.txt"));
    const std::string& cut = got.at("docs/c.txt");
    EXPECT_FALSE(cut.empty());
    EXPECT_LT(cut.size(), expected.at("docs/c.txt").size());
    // The salvaged text must be a true beginning of the original, not just shorter.
    EXPECT_EQ(cut, expected.at("docs/c.txt").substr(0, cut.size()));
}

TEST_F(RecoveryTest, ARebuildIntoItsOwnNameReplacesTheArchiveWhenDone) {
    useFixture("no-end-record.zip");
    reader.TempDir = tmp.path().string();
    reader.Rebuild(archive().string());
    EXPECT_FALSE(fs::exists(tmp / "in.zip.tmp"));
    // TempDir is this same folder, so a leftover working file would raise the count above one.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
    auto file = FileStream::Open(archive().string(), FileStream::Access::Read);
    TZipDirManager dir;
    ReadCentralDirectory(*file, dir);
    EXPECT_EQ(dir.Items.Count(), 4u);
}

TEST_F(RecoveryTest, NothingReadableFailsAsNoEntryFoundAndLeavesNoTarget) {
    useFixture("random-bytes.bin");
    EXPECT_FALSE(reader.CheckArchive());
    EXPECT_EQ(openError(), 35);
    try {
        reader.Rebuild((tmp / "rebuilt.zip").string());
        // FAIL returns from the test rather than throwing, so the catch below cannot hide a
        // rebuild that wrongly succeeds.
        FAIL();
    } catch (const EZipException& e) {
        EXPECT_EQ(e.NativeError, 35);
        EXPECT_EQ(e.ErrorMessage, "Invalid archive file.");
    }
    EXPECT_FALSE(fs::exists(tmp / "rebuilt.zip"));
    // A failed rebuild must not leave the reader's recovery setting changed.
    EXPECT_TRUE(reader.RecoverOnOpen);
}

TEST_F(RecoveryTest, RebuildRefusesAnOpenArchiveAndATargetThatCannotBeMade) {
    useFixture("crc-flipped.zip");
    openReader();
    try {
        reader.Rebuild((tmp / "rebuilt.zip").string());
        FAIL();
    } catch (const EZipException& e) {
        EXPECT_EQ(e.NativeError, 37);
    }
    // Without this the next Rebuild would stop at 37 again and never reach the target, whose
    // parent folder does not exist.
    reader.Close();
    const std::string target = (tmp / "missing/rebuilt.zip").string();
    try {
        reader.Rebuild(target);
        FAIL();
    } catch (const EZipException& e) {
        EXPECT_EQ(e.NativeError, 36);
        EXPECT_EQ(e.ErrorMessage,
                  "Cannot create output file. Probably file is locked by another process. "
                  "FileName = '" +
                      target + "'.");
    }
}

TEST_F(RecoveryTest, CheckArchiveOfAMissingFileIsFalseAndOfAnOpenOneTrue) {
    // Has to run before useFixture, while the archive path is still empty.
    EXPECT_FALSE(reader.CheckArchive());
    useFixture("crc-flipped.zip");
    openReader();
    EXPECT_TRUE(reader.CheckArchive());
}

TEST_F(RecoveryTest, AFullCountWithoutZip64IsScannedWhateverTheSwitch) {
    std::string bytes = craftZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    const std::size_t end = bytes.rfind("PK\x05\x06");
    // Sets both 16-bit entry counts of the end record to 65535, the value that normally refers a
    // reader to a Zip64 record, which this archive lacks.
    bytes[end + 8] = bytes[end + 9] = bytes[end + 10] = bytes[end + 11] = '\xFF';
    std::ofstream(archive(), std::ios::binary) << bytes;
    reader.RecoverOnOpen = false;
    openReader();
    EXPECT_EQ(listNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(RecoveryTest, StrictOpenRefusesSizesBeyondTheFile) {
    std::string bytes = craftZip({{"a.txt", "alpha"}});
    const std::size_t central = bytes.find("PK\x01\x02");
    // The compressed size is a little-endian field at offsets 20 to 23, so this changes its top
    // byte and makes the size at least 0x7F000000, about 2 GB.
    bytes[central + 23] = '\x7F'; // compressed size far past the file's end
    std::ofstream(archive(), std::ios::binary) << bytes;
    reader.RecoverOnOpen = false;
    EXPECT_EQ(openError(), 57);
}

TEST_F(RecoveryTest, AZip64LocatorWithoutItsRecordFailsAsRecordMissing) {
    std::string bytes = craftZip({{"a.txt", "alpha"}});
    const std::size_t end = bytes.rfind("PK\x05\x06");
    std::string locator("PK\x06\x07", 4);
    // The explicit lengths keep the zero bytes, giving a 20-byte locator. Its record offset is 0,
    // where no Zip64 record stands.
    locator += std::string(4, '\0') + std::string(8, '\0') + std::string("\x01\0\0\0", 4);
    // An end record that needs its Zip64 record: the offset saturated.
    bytes.replace(end + 16, 4, std::string(4, '\xFF'));
    // Comes after the patch at end + 16, because inserting here moves the end record 20 bytes on
    // and makes that position stale.
    bytes.insert(end, locator);
    std::ofstream(archive(), std::ios::binary) << bytes;
    EXPECT_EQ(openError(), 40);
}

// A local header that straddles two scan windows is found all the same.
TEST_F(RecoveryTest, TheScanFindsHeadersAcrossWindowBoundaries) {
    // With 65533 bytes in front, the four signature bytes fall on 65533 to 65536, three before the
    // 64 KiB mark and one on it. 65536 starts exactly on the mark, and 131068 ends just before
    // 131072.
    for (std::size_t prefix : {65533u, 65534u, 65535u, 65536u, 131068u}) {
        std::string bytes =
            craftZip({{"a.txt", "alpha"}, {"b.txt", "beta"}}, std::string(prefix, 'z'));
        // Cuts off the directory and end record, so the names can come only from the local
        // headers.
        bytes.resize(bytes.find("PK\x01\x02"));
        std::ofstream(archive(), std::ios::binary | std::ios::trunc) << bytes;
        openReader();
        EXPECT_EQ(listNames(), (std::vector<std::string>{"a.txt", "b.txt"})) << prefix;
        reader.Close();
    }
}

} // namespace
} // namespace vst::test
