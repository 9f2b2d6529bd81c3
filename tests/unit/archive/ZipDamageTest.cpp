// The engine on cut archives and overlapping records: entries the file ends inside are
// found, read as far as they go and failed; overlapping entries are refused unread.
#include "ReadFixture.h"
#include "TempDir.h"
#include "ZipTools.h"

#include <filesystem>
#include <fstream>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

fs::path damaged(const std::string& name) {
    return fixturesDir() / "damage" / name;
}

struct Failed {
    std::string name;
    int nativeError;
    bool operator==(const Failed&) const = default;
};

class DamageTest : public ReadTest {
protected:
    void useCut(const std::string& name, std::size_t length) {
        std::string bytes = readFile(damaged(name));
        // The length must be shorter than the file, or resize would pad it with zero bytes instead
        // of cutting it.
        ASSERT_LT(length, bytes.size());
        bytes.resize(length);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a reader opens the archive.
        std::ofstream(archive(), std::ios::binary) << bytes;
    }

    // Reduces the fixture's failures to name and number, so that whole lists can be compared,
    // order included.
    std::vector<Failed> failed() const {
        std::vector<Failed> out;
        for (const Failure& f : failures)
            out.push_back({f.name, f.nativeError});
        return out;
    }
};

// The cuts fall in the first entry's data (130), inside a descriptor (6430 and 12886), and 5000
// bytes into the third entry's data, after its 30-byte header and 9-byte name. The last removes
// only the 22-byte end record, so all three entries are whole and none fails.
struct CutCase {
    std::size_t keep; // bytes of descriptors-three.zip (three 20,000-byte entries)
    std::vector<std::string> names;
    std::vector<Failed> failures; // of TestMatching, with one or two threads
};

// The local headers start at 0, 6438 and 12896; the descriptors at 6422, 12880 and 19328.
const CutCase kCuts[] = {
    {130, {"one.txt"}, {{"one.txt", 69}}},
    {6430, {"one.txt"}, {{"one.txt", 69}}},
    {12886, {"one.txt", "two.txt"}, {{"two.txt", 69}}},
    {12896 + 39 + 5000, {"one.txt", "two.txt", "three.txt"}, {{"three.txt", 69}}},
    {19527 - 22, {"one.txt", "two.txt", "three.txt"}, {}},
};

TEST_F(DamageTest, AScanKeepsTheEntryTheFileEndsInsideAndFailsIt) {
    for (const CutCase& c : kCuts) {
        for (const unsigned threads : {1u, 2u}) {
            SCOPED_TRACE("cut at " + std::to_string(c.keep) + ", threads " +
                         std::to_string(threads));
            fs::remove(archive());
            useCut("descriptors-three.zip", c.keep);
            // Drops the failures of the pass before, so the comparison below sees only this one.
            failures.clear();
            reader.ReadingThreads = threads;
            reader.ReadingThreadBytes = 0;
            openReader();
            // The cut entry must be listed like the whole ones; only reading it gives error 69.
            EXPECT_EQ(listNames(), c.names);
            reader.TestMatching("*.*", 0x28BF);
            // Closed before the next pass removes and rewrites the file.
            reader.Close();
            EXPECT_EQ(failed(), c.failures);
        }
    }
}

TEST_F(DamageTest, ACutEntryLeavesNoFileWhereItWouldBeExtracted) {
    useCut("descriptors-three.zip", 12896 + 39 + 5000);
    extractAll();
    EXPECT_EQ(failed(), (std::vector<Failed>{{"three.txt", 69}}));
    EXPECT_EQ(fs::file_size(tmp / "out/one.txt"), 20000u);
    EXPECT_EQ(fs::file_size(tmp / "out/two.txt"), 20000u);
    // Part of the data can be unpacked before the end of the file is met, but no partial file may
    // stay behind.
    EXPECT_FALSE(fs::exists(tmp / "out/three.txt"));
}

TEST_F(DamageTest, ARebuildKeepsWhatACutEntryHoldsUnderItsOwnCrc) {
    useCut("descriptors-three.zip", 12896 + 39 + 5000);
    EXPECT_EQ(reader.Rebuild((tmp / "rebuilt.zip").string()), 1u);
    // The rebuild reports the cut entry with 60, not with the 69 that testing or extracting it
    // gives. The check stops the test here, as the lines below rely on the third entry.
    ASSERT_EQ(failed(), (std::vector<Failed>{{"three.txt", 60}}));
    TZipArchiver rebuilt;
    rebuilt.FileName = (tmp / "rebuilt.zip").string();
    rebuilt.RecoverOnOpen = false;
    rebuilt.Open(ZipOpenMode::ReadOnly);
    const TDirItem& cut = rebuilt.Directory()[2];
    EXPECT_EQ(cut.StoredName, "three.txt");
    // What 5,000 bytes of deflate data hold, under the CRC-32 the file still had: none.
    EXPECT_GT(cut.UnpackedSize(), 5000u);
    EXPECT_LT(cut.UnpackedSize(), 20000u);
    EXPECT_EQ(cut.PackedSize(), cut.UnpackedSize());
    EXPECT_EQ(cut.Record.Crc32, 0u);
}

TEST_F(DamageTest, OverlappingRecordsAreRefusedAndTheOthersRead) {
    fs::copy_file(damaged("overlap-200-records.zip"), archive());
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        failures.clear();
        reader.ReadingThreads = threads;
        reader.ReadingThreadBytes = 0;
        testAll();
        // Counted before the loop, because a loop over an empty list would pass without checking
        // anything.
        ASSERT_EQ(failures.size(), 200u);
        for (const Failure& f : failures) {
            EXPECT_EQ(f.nativeError, 70);
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the name begins with "bomb/".
            EXPECT_EQ(f.name.rfind("bomb/", 0), 0u) << f.name;
        }
    }
    failures.clear();
    extractAll();
    EXPECT_EQ(failures.size(), 200u);
    // The sound entry in the same archive is still extracted, so a refusal touches only the
    // records that overlap.
    EXPECT_TRUE(fs::exists(tmp / "out/sound.txt"));
    EXPECT_FALSE(fs::exists(tmp / "out/bomb/0.bin"));
}

TEST_F(DamageTest, ASoundArchiveHasNoEntryMarkedOverlapping) {
    fs::copy_file(damaged("descriptors-three.zip"), archive());
    openReader();
    // In this file each entry ends exactly where the next begins: the descriptor at 6422 takes 16
    // bytes and the next header is at 6438. Entries that merely touch must not count as
    // overlapping.
    for (const TDirItem& item : reader.Directory().Items())
        EXPECT_FALSE(item.Overlaps || item.Truncated) << item.StoredName;
    reader.Close();
}

} // namespace
} // namespace vst::test
