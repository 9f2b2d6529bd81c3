// Damaged archives through vst-cli beside unzip -t, 7z t and Python's zipfile: damage is
// named, makes every command fail, and stays visible in what repair writes.
#include "Process.h"
#include "TempDir.h"
#include "ZipTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

// Takes the bare file name; the tables that write damage/ themselves join their names to
// fixturesDir() directly.
fs::path damaged(const std::string& name) {
    return fixturesDir() / "damage" / name;
}

// Each entry of a sound central directory, read by Python's zipfile: "ok" or "bad".
std::map<std::string, std::string> pythonEntryVerdicts(const fs::path& archive) {
    // read() decompresses the entry and checks its CRC-32, so wrong data raises just as broken
    // data does. The error is caught per entry, and the loop goes on to the next one.
    static const char* script = R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        try:
            z.read(info)
            print(info.filename + "\tok")
        except Exception:
            print(info.filename + "\tbad")
)";
    // The exit code is not looked at. An archive that Python cannot open yields no verdicts, and
    // the caller's comparison with the expected map decides.
    const ProcessResult r = runProcess("python3", {"-c", script, archive.string()});
    std::map<std::string, std::string> verdicts;
    std::size_t from = 0;
    // Walks the output line by line; text after the last line break is ignored.
    for (std::size_t nl; (nl = r.output.find('\n', from)) != std::string::npos; from = nl + 1) {
        const std::string line = r.output.substr(from, nl - from);
        const std::size_t tab = line.find('\t');
        // Lines without a tab are not verdicts. Of two entries with the same name, the later
        // verdict stays.
        if (tab != std::string::npos)
            verdicts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return verdicts;
}

// Where a cut falls: a number of bytes on from the nth local header (or data descriptor)
// signature of the fixture.
enum class Anchor { Start, LocalHeader, Descriptor, CentralRecord };

// Searches the raw bytes for the signature and steps index times to the next one, so index counts
// from 0: LocalHeader with 2 is the third entry's header. The signature must occur at least index
// + 1 times, and a chance match inside compressed data would count as well.
std::uint64_t anchorOffset(const std::string& bytes, Anchor anchor, int index) {
    if (anchor == Anchor::Start)
        return 0;
    const std::string signature = anchor == Anchor::LocalHeader  ? std::string("PK\3\4", 4)
                                  : anchor == Anchor::Descriptor ? std::string("PK\7\x08", 4)
                                                                 : std::string("PK\1\2", 4);
    std::size_t at = bytes.find(signature);
    for (int i = 0; i < index; ++i)
        at = bytes.find(signature, at + 4);
    return at;
}

// One row of the truncation test: the copy ends delta bytes after the place that anchor and index
// give. where only describes the row in failure messages.
struct Cut {
    const char* fixture;
    const char* where;
    Anchor anchor;
    int index;
    std::uint64_t delta;
    // Named by every command (a name cut short too); "" when the cut falls inside a local
    // header, which leaves no name; nullptr when no entry is lost.
    const char* cutEntry;
    std::vector<std::string> wholeEntries; // before the cut: kept by repair as they were
    bool recoverable;                      // some of the cut entry's data can be read
};

// unzip -t: "End-of-central-directory signature not found", exit 9; 7z t: "Unexpected end
// of archive", exit 2, for every cut. We: each command exits 1 and names the cut entry, or
// where the entry whose header is cut began.
const Cut kCuts[] = {
    {"small.zip",
     "45 bytes: inside the first name",
     Anchor::Start,
     0,
     45,
     "notes/readme.tx",
     {},
     false},
    {"small.zip",
     "80 bytes: inside the first block's code tables",
     Anchor::Start,
     0,
     80,
     "notes/readme.txt",
     {},
     false},
    {"small.zip", "200 bytes", Anchor::Start, 0, 200, "notes/readme.txt", {}, true},
    {"small.zip", "400 bytes", Anchor::Start, 0, 400, "notes/readme.txt", {}, true},
    {"small.zip", "3000 bytes", Anchor::Start, 0, 3000, "notes/readme.txt", {}, true},
    {"small.zip", "3500 bytes", Anchor::Start, 0, 3500, "notes/readme.txt", {}, true},
    {"descriptors-three.zip",
     "inside the first entry's data",
     Anchor::LocalHeader,
     0,
     130,
     "one.txt",
     {},
     true},
    {"descriptors-three.zip",
     "inside the second data descriptor",
     Anchor::Descriptor,
     1,
     6,
     "two.txt",
     {"one.txt"},
     true},
    {"descriptors-three.zip",
     "inside the third local header",
     Anchor::LocalHeader,
     2,
     20,
     "",
     {"one.txt", "two.txt"},
     false},
    {"descriptors-three.zip",
     "inside the third local header's signature",
     Anchor::LocalHeader,
     2,
     2,
     "",
     {"one.txt", "two.txt"},
     false},
    {"descriptors-three.zip",
     "inside the central directory",
     Anchor::CentralRecord,
     1,
     10,
     nullptr,
     {"one.txt", "two.txt", "three.txt"},
     false},
    {"descriptors-three.zip",
     "5,000 bytes into the third entry's data",
     Anchor::LocalHeader,
     2,
     30 + 9 + 5000,
     "three.txt",
     {"one.txt", "two.txt"},
     true},
};

class ZipDamageCliTest : public ::testing::Test {
protected:
    fs::path cutCopy(const Cut& cut) {
        const std::string bytes = readFile(damaged(cut.fixture));
        // at is both the cut's offset and the number of bytes kept. In small.zip, 45 bytes are the
        // 30 of the fixed local header and 15 of the name, which leaves notes/readme.tx. In the
        // last row, 30 + 9 + 5000 skips the header and the nine characters of three.txt to land
        // 5000 bytes into the data.
        const std::uint64_t at = anchorOffset(bytes, cut.anchor, cut.index) + cut.delta;
        // A cut at or beyond the end would remove nothing and leave the whole fixture to test.
        EXPECT_LT(at, bytes.size()) << cut.where;
        tmp.write("cut.zip", bytes.substr(0, at));
        return tmp / "cut.zip";
    }

    // What unzip -t and 7z t say of the archive as it came, beside what we say of it.
    static void expectOtherToolsSay(const fs::path& archive, const char* unzipSays,
                                    const char* sevenZipSays) {
        // Compares texts alone, not exit codes, since some rows expect a tool to find nothing
        // wrong.
        const ProcessResult unzip = unzipTest(archive);
        EXPECT_NE(unzip.output.find(unzipSays), std::string::npos) << unzip.output;
        const ProcessResult sevenZip = sevenZipTest(archive);
        EXPECT_NE(sevenZip.output.find(sevenZipSays), std::string::npos) << sevenZip.output;
    }

    // A fresh path for a repaired copy, nothing left from an earlier row.
    fs::path repairedPath() const {
        // Without the removal, a repair that writes no file would be judged by the earlier row's
        // output. Removing a file that does not exist is no error.
        const fs::path repaired = tmp / "repaired.zip";
        fs::remove(repaired);
        return repaired;
    }

    TempDir tmp;
};

// Three kinds of row run through the same checks: a cut entry with a name, one whose name is lost,
// and a cut in the directory alone, where every entry is whole. lost and named tell them apart and
// set the exit code and text expected from each command.
TEST_F(ZipDamageCliTest, TruncatedEntriesFailEveryCommandAndRepairKeepsTheirDamage) {
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(std::string(cut.fixture) + ", cut " + cut.where);
        const fs::path archive = cutCopy(cut);
        EXPECT_EQ(unzipTest(archive).exitCode, 9);
        EXPECT_NE(sevenZipTest(archive).exitCode, 0);

        // A cut inside a local header leaves no name: the commands say where that entry
        // began. The test fails the archive in any case: its directory is gone.
        const bool lost = cut.cutEntry != nullptr;
        // For two.txt both flags are true, for an empty text only lost, for nullptr neither; lost
        // is tested first, so a null pointer is not read.
        const bool named = lost && *cut.cutEntry != '\0';
        const std::string lostSays =
            named ? cut.cutEntry : "ends inside the header of an entry at byte ";
        const ProcessResult tested = vstZip({"test", archive.string()});
        EXPECT_EQ(tested.exitCode, 1) << tested.output;
        if (lost) {
            // With a name, the message is matched from the name on, so a mere mention elsewhere is
            // not enough. Without one, only the text up to the byte number is fixed.
            EXPECT_NE(tested.output.find(named ? lostSays + ". Message: The archive ends inside "
                                                            "this entry"
                                               : lostSays),
                      std::string::npos)
                << tested.output;
        }
        for (const char* command : {"list", "check"}) {
            const ProcessResult r = vstZip({command, archive.string()});
            // When only the directory is cut, list and check succeed, while the test above still
            // fails.
            EXPECT_EQ(r.exitCode, lost ? 1 : 0) << command << "\n" << r.output;
            if (lost) {
                EXPECT_NE(r.output.find(lostSays), std::string::npos) << command << r.output;
            }
        }
        const fs::path out = tmp / "out";
        // Files left by the row before would upset the checks for present and absent files below.
        fs::remove_all(out);
        const ProcessResult extracted = vstZip({"extract", archive.string(), "-d", out.string()});
        EXPECT_EQ(extracted.exitCode, lost ? 1 : 0) << extracted.output;
        if (lost) {
            EXPECT_NE(extracted.output.find(lostSays), std::string::npos) << extracted.output;
        }
        // A file cut short must not appear under its name, not even with the part that could be
        // read.
        if (named) {
            EXPECT_FALSE(fs::exists(out / cut.cutEntry)) << extracted.output;
        }
        for (const std::string& whole : cut.wholeEntries)
            EXPECT_TRUE(fs::exists(out / whole)) << whole;

        const fs::path repaired = repairedPath();
        const ProcessResult repair = vstZip({"repair", archive.string(), repaired.string()});
        EXPECT_EQ(repair.exitCode, lost ? 1 : 0) << repair.output;
        // Collects what Python must find in the repaired copy; an entry that is not put in here
        // must be missing there.
        std::map<std::string, std::string> expected;
        for (const std::string& whole : cut.wholeEntries)
            expected[whole] = "ok";
        // Recovered data must stay recognisable as damaged: Python, unzip, 7-Zip and vst-cli's own
        // test all have to fail the repaired copy.
        if (named && cut.recoverable) {
            expected[cut.cutEntry] = "bad";
            EXPECT_NE(repair.output.find("Partly recovered"), std::string::npos) << repair.output;
            EXPECT_NE(unzipTest(repaired).exitCode, 0);
            EXPECT_NE(sevenZipTest(repaired).exitCode, 0);
            const ProcessResult ours = vstZip({"test", repaired.string()});
            EXPECT_EQ(ours.exitCode, 1);
            EXPECT_NE(ours.output.find(cut.cutEntry), std::string::npos) << ours.output;
        } else if (lost) {
            // Nothing usable is left of the entry, so repair names it or its place and leaves it
            // out.
            EXPECT_NE(repair.output.find(lostSays), std::string::npos) << repair.output;
        }
        // For descriptors-three.zip cut in the second descriptor, this is one.txt ok and two.txt
        // bad, with no third entry.
        EXPECT_EQ(pythonEntryVerdicts(repaired), expected) << repair.output;
    }
}

struct UnfinishedStream {
    const char* fixture;
    const char* entry;
    const char* unzipSays;
    const char* sevenZipSays;
    // false in both rows: Python's zipfile passes these archives, so its verdict cannot stand in
    // for the other two.
    bool pythonFails;
};

// Deflate streams that end before their final block.
const UnfinishedStream kUnfinishedStreams[] = {
    {"damage/deflate-no-data.zip", "empty-stream.txt", "invalid compressed data to inflate",
     "Data Error", false},
    {"damage/deflate-no-final-block.zip", "no-final-block.txt",
     "invalid compressed data to inflate", "Data Error", false},
};

TEST_F(ZipDamageCliTest, ADeflateStreamWithoutItsFinalBlockFailsTheTest) {
    for (const UnfinishedStream& row : kUnfinishedStreams) {
        SCOPED_TRACE(row.fixture);
        const fs::path archive = fixturesDir() / row.fixture;
        expectOtherToolsSay(archive, row.unzipSays, row.sevenZipSays);
        EXPECT_EQ(pythonZipTest(archive).exitCode != 0, row.pythonFails);

        const ProcessResult ours = vstZip({"test", archive.string()});
        EXPECT_EQ(ours.exitCode, 1) << ours.output;
        // The entry's name and the message are matched as one text, so the error must belong to
        // this entry.
        EXPECT_NE(ours.output.find(std::string(row.entry) + ". Message: Invalid size or check sum"),
                  std::string::npos)
            << ours.output;
    }
}

// Data that does not match its CRC-32, and what unzip -t and 7z t say of it before and
// after repair; Python's zipfile fails the entry both times.
struct CrcDamage {
    const char* fixture;
    const char* entry;
    const char* unzipSaysBefore;
    const char* sevenZipSaysBefore;
    const char* unzipSaysAfter;
    const char* sevenZipSaysAfter;
};

// In the second row 7-Zip's words change from Data Error to CRC Failed: the repaired copy holds
// data it can unpack, which then misses its checksum.
const CrcDamage kCrcDamage[] = {
    {"crc-flipped.zip", "docs/b.txt", "bad CRC", "CRC Failed", "bad CRC", "CRC Failed"},
    {"damage/deflate-bit-flipped.zip", "flipped.txt", "bad CRC", "Data Error", "bad CRC",
     "CRC Failed"},
};

TEST_F(ZipDamageCliTest, RepairKeepsDamagedDataUnderItsOwnCrcSoEveryTesterStillFailsIt) {
    for (const CrcDamage& row : kCrcDamage) {
        SCOPED_TRACE(row.fixture);
        const fs::path archive = fixturesDir() / row.fixture;
        // Kept for the end of the row, where the repaired copy has to give the same map.
        const std::map<std::string, std::string> before = pythonEntryVerdicts(archive);
        EXPECT_EQ(before.at(row.entry), "bad");
        expectOtherToolsSay(archive, row.unzipSaysBefore, row.sevenZipSaysBefore);

        const fs::path repaired = repairedPath();
        const ProcessResult repair = vstZip({"repair", archive.string(), repaired.string()});
        // Repair reports failure although it writes a file: the copy still holds damaged data.
        EXPECT_EQ(repair.exitCode, 1) << repair.output;
        EXPECT_NE(repair.output.find(std::string(row.entry) + ". Message: Partly recovered"),
                  std::string::npos)
            << repair.output;
        EXPECT_NE(repair.output.find("Result: error."), std::string::npos) << repair.output;

        const ProcessResult unzip = unzipTest(repaired);
        EXPECT_NE(unzip.exitCode, 0);
        EXPECT_NE(unzip.output.find(row.entry), std::string::npos) << unzip.output;
        EXPECT_NE(unzip.output.find(row.unzipSaysAfter), std::string::npos) << unzip.output;
        const ProcessResult sevenZip = sevenZipTest(repaired);
        EXPECT_NE(sevenZip.output.find(row.sevenZipSaysAfter), std::string::npos)
            << sevenZip.output;
        const ProcessResult ours = vstZip({"test", repaired.string()});
        EXPECT_EQ(ours.exitCode, 1);
        EXPECT_NE(ours.output.find(row.entry), std::string::npos) << ours.output;
        // The other entries come out as they went in; Python fails the damaged one.
        EXPECT_EQ(pythonEntryVerdicts(repaired), before);
    }
}

// The two tools' words are needed only for the state before repair; afterwards the same checks fit
// all rows.
struct HeaderCase {
    const char* fixture;
    const char* unzipSaysBefore;
    const char* sevenZipSaysBefore;
    std::vector<std::string> names; // as the central directory gives them
};

// Local headers that disagree with the central directory: repair writes the central name
// and local headers that agree with the data, and the result passes every tester.
const HeaderCase kHeaderCases[] = {
    {"damage/name-mismatch.zip",
     "mismatching \"local\" filename",
     "Everything is Ok",
     {"central-name.txt"}},
    {"damage/unicode-name-central-only.zip",
     "mismatching \"local\" filename",
     "Everything is Ok",
     {"caf\u00e9.txt"}},
    {"unicode-path-extra.zip", "No errors", "Everything is Ok", {"caf\u00e9.txt"}},
    {"damage/local-crc-wrong.zip", "bad CRC", "Headers Error", {"local-crc.txt"}},
    {"damage/local-sizes-wrong.zip",
     "invalid compressed data to inflate",
     "Headers Error",
     {"local-sizes.txt"}},
    {"damage/local-zip64-twice.zip", "No errors", "Everything is Ok", {"local-zip64-twice.txt"}},
};

TEST_F(ZipDamageCliTest, RepairWritesTheCentralNameAndLocalHeadersThatAgreeWithTheData) {
    for (const HeaderCase& row : kHeaderCases) {
        SCOPED_TRACE(row.fixture);
        const fs::path archive = fixturesDir() / row.fixture;
        expectOtherToolsSay(archive, row.unzipSaysBefore, row.sevenZipSaysBefore);

        const fs::path repaired = repairedPath();
        const ProcessResult repair = vstZip({"repair", archive.string(), repaired.string()});
        // The data itself can be read in full in these fixtures, so repair returns 0, unlike for
        // the damaged entries above.
        EXPECT_EQ(repair.exitCode, 0) << repair.output;
        const ProcessResult unzip = unzipTest(repaired);
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
        EXPECT_EQ(unzip.output.find("mismatching"), std::string::npos) << unzip.output;
        const ProcessResult sevenZip = sevenZipTest(repaired);
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
        EXPECT_EQ(sevenZip.output.find("Warning"), std::string::npos) << sevenZip.output;
        std::map<std::string, std::string> expected;
        for (const std::string& name : row.names)
            expected[name] = "ok";
        // The maps must be equal, so an extra entry under the local name would fail the test as
        // well as a missing central one.
        EXPECT_EQ(pythonEntryVerdicts(repaired), expected);
    }
}

// refused lists the entries that test, extract and repair must turn down, sound those they must
// treat as usual in the same archive.
struct OverlapCase {
    const char* fixture;
    std::vector<std::string> refused;
    std::vector<std::string> sound;
    const char* unzipSays;
    const char* sevenZipSays;
};

// Gives bomb/0.bin to bomb/199.bin, the 200 refused names of the first overlap row.
std::vector<std::string> bombNames() {
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("bomb/" + std::to_string(i) + ".bin");
    return names;
}

// Records whose data overlaps another entry's or the directory: refused by name, the
// others handled as usual.
const OverlapCase kOverlaps[] = {
    {"overlap-200-records.zip",
     bombNames(),
     {"sound.txt"},
     "overlapped components",
     "Everything is Ok"},
    {"overlap-directory.zip", {"into-directory.txt"}, {"sound.txt"}, "No errors", "Headers Error"},
};

TEST_F(ZipDamageCliTest, OverlappingEntriesAreRefusedByNameInTestExtractAndRepair) {
    for (const OverlapCase& row : kOverlaps) {
        SCOPED_TRACE(row.fixture);
        const fs::path archive = damaged(row.fixture);
        expectOtherToolsSay(archive, row.unzipSays, row.sevenZipSays);

        const fs::path out = tmp / "out";
        fs::remove_all(out);
        const fs::path repaired = repairedPath();
        const ProcessResult tested = vstZip({"test", archive.string()});
        const ProcessResult extracted = vstZip({"extract", archive.string(), "-d", out.string()});
        const ProcessResult repair = vstZip({"repair", archive.string(), repaired.string()});
        // Pointers let the loop tell the results apart: extract puts a colon after the name where
        // the other two write a longer separator, as in bomb/0.bin: Refused against bomb/0.bin.
        // Message: Refused.
        for (const ProcessResult* r : {&tested, &extracted, &repair}) {
            EXPECT_EQ(r->exitCode, 1) << r->output;
            for (const std::string& name : row.refused)
                EXPECT_NE(r->output.find(name + (r == &extracted ? ": " : ". Message: ") +
                                         "Refused: its data overlaps"),
                          std::string::npos)
                    << name << "\n"
                    << r->output;
            // A sound entry must not be mentioned in any of the three outputs, so the refusals
            // cannot spill over to it.
            for (const std::string& name : row.sound)
                EXPECT_EQ(r->output.find(name), std::string::npos) << r->output;
        }
        for (const std::string& name : row.refused)
            EXPECT_FALSE(fs::exists(out / name)) << name;
        for (const std::string& name : row.sound)
            EXPECT_TRUE(fs::exists(out / name)) << name;
        // Only the sound entries may be in the repaired copy, which is why unzip passes it
        // although repair returned 1.
        std::map<std::string, std::string> expected;
        for (const std::string& name : row.sound)
            expected[name] = "ok";
        EXPECT_EQ(pythonEntryVerdicts(repaired), expected);
        EXPECT_EQ(unzipTest(repaired).exitCode, 0);
    }
}

TEST_F(ZipDamageCliTest, AesDataThatFailsItsAuthenticationIsNotAWrongPassword) {
    // Fixed text without randomness: the numbers run 0, 7919, 5831 (2 * 7919 - 10007), 3743. The
    // loop ends at 20000 bytes or a little more, long before the product could overflow an int.
    std::string data;
    for (int i = 0; data.size() < 20000; ++i)
        data += std::to_string(i * 7919 % 10007) + " ";
    tmp.write("in/data.txt", data);
    const fs::path archive = tmp / "aes.zip";
    const ProcessResult created = vstZip(
        {"create", archive.string(), "--aes", "-p", "s3cret", (tmp / "in/data.txt").string()});
    ASSERT_EQ(created.exitCode, 0) << created.output;
    std::string bytes = readFile(archive);
    // With a single entry, nearly all bytes before the first central record are its data, so the
    // middle of that stretch lies clear of the header, the salt and the password check.
    bytes[bytes.find("PK\1\2") / 2] ^= 0x01; // inside the entry's ciphertext
    tmp.write("aes.zip", bytes);
    EXPECT_NE(sevenZipTest(archive, "s3cret").exitCode, 0);

    const ProcessResult tested = vstZip({"test", archive.string(), "-p", "s3cret"});
    const ProcessResult repair =
        vstZip({"repair", archive.string(), (tmp / "repaired.zip").string(), "-p", "s3cret"});
    // The password is right and its check value was not touched, so neither command may blame it.
    for (const ProcessResult* r : {&tested, &repair}) {
        EXPECT_EQ(r->exitCode, 1) << r->output;
        EXPECT_EQ(r->output.find("Wrong password"), std::string::npos) << r->output;
    }
    EXPECT_NE(tested.output.find("AES authentication failed"), std::string::npos) << tested.output;
    // Repair keeps data that failed its authentication and says so; the copy must then go on
    // failing in 7-Zip.
    EXPECT_NE(repair.output.find("Partly recovered"), std::string::npos) << repair.output;
    EXPECT_NE(sevenZipTest(tmp / "repaired.zip", "s3cret").exitCode, 0);
}

} // namespace
} // namespace vst::test
