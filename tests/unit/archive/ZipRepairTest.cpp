/*
 * Rebuilds zip archives with the reader and checks that the result keeps the facts of the source's
 * entries. A test first puts a source at archive(), sets any password or prompt handler, then
 * calls Rebuild, whose result counts the entries reported as damaged. The failures list gathers
 * the same reports with their error numbers, and factsOf reads source and result through an
 * archiver of its own, so the comparison leaves the reader's state alone. Tests with a write limit
 * also look at what is left in the temporary folder.
 */
#include "FaultInjection.h"
#include "ReadFixture.h"
#include "TempDir.h"
#include "ZipSamples.h"
#include "ZipTools.h"

#include <filesystem>
#include <fstream>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

// What a repair must keep of each entry.
struct EntryFacts {
    // Header offsets and extra fields are not among the facts, so a rebuilt archive may lay its
    // entries out differently and still compare equal.
    std::string name;
    // The flags are compared as a whole, so an entry that lost its encryption bit in the copy no
    // longer matches.
    std::uint16_t method, flags, time, date;
    std::uint32_t crc, attributes;
    // The packed size gives away a decrypted copy: traditional encryption puts a 12-byte header
    // before the data, which would be gone.
    std::uint64_t size, packed;
    std::string comment;
    bool operator==(const EntryFacts&) const = default;
};

// Lists the entries in directory order. Comparing two such lists therefore checks the number and
// order of entries as well as their fields.
std::vector<EntryFacts> factsOf(const fs::path& file) {
    TZipArchiver zip;
    zip.FileName = file.string();
    // With recovery off, the facts come from the directory as it was written, not from what a
    // repair on opening would make of it.
    zip.RecoverOnOpen = false;
    zip.Open(ZipOpenMode::ReadOnly);
    std::vector<EntryFacts> out;
    for (const TDirItem& i : zip.Directory().Items())
        out.push_back({i.StoredName, i.Record.Method, i.Record.Flags, i.Record.ModTime,
                       i.Record.ModDate, i.Record.Crc32, i.Record.ExternalAttributes,
                       i.UnpackedSize(), i.PackedSize(), i.Comment});
    return out;
}

class RepairTest : public ReadTest {
protected:
    // copy_file throws when the target exists, so this has to run before anything else creates
    // archive().
    void useFixture(const std::string& name) { fs::copy_file(fixturesDir() / name, archive()); }
    fs::path rebuilt() const { return tmp / "rebuilt.zip"; }
    // The codes stand in the order of the reports and pile up over all rebuilds of one test.
    std::vector<int> failureCodes() const {
        std::vector<int> codes;
        for (const Failure& f : failures)
            codes.push_back(f.nativeError);
        return codes;
    }
};

struct IntactCase {
    const char* file;
    bool othersTest; // unzip, 7z and Python can test the entries
};

// RepairTest already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class IntactEntriesTest : public RepairTest, public ::testing::WithParamInterface<IntactCase> {};

// Whatever the method or encryption, an intact entry goes over as it was, and the
// repaired archive says the same as the source to every tool.
TEST_P(IntactEntriesTest, AreCopiedAsTheyWere) {
    useFixture(GetParam().file);
    EXPECT_EQ(reader.Rebuild(rebuilt().string()), 0u);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(factsOf(rebuilt()), factsOf(archive()));
    if (!GetParam().othersTest)
        return;
    // The streamed text is evaluated only when the check fails, so the second run of the tool
    // costs nothing in a passing test.
    EXPECT_EQ(unzipTest(rebuilt()).exitCode, 0) << unzipTest(rebuilt()).output;
    EXPECT_EQ(sevenZipTest(rebuilt()).exitCode, 0);
    EXPECT_EQ(pythonZipTest(rebuilt()).exitCode, 0) << pythonZipTest(rebuilt()).output;
}

// Cases are named by index because the file names contain dots and hyphens, which test names may
// not. Case1 is lzma-entry.zip; a case inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Fixtures, IntactEntriesTest,
                         ::testing::Values(IntactCase{"bzip2-entry.zip", true},
                                           IntactCase{"lzma-entry.zip", false},
                                           IntactCase{"aes-entry.zip", false},
                                           IntactCase{"junk-after-end.zip", true},
                                           IntactCase{"unicode-path-extra.zip", true},
                                           IntactCase{"dos-folder-bit-file.zip", true}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(RepairTest, EncryptedEntriesWithoutTheirPasswordAreCopiedEncrypted) {
    writeEncryptedSample(archive());
    reader.OnPassword = [](TZipBaseArchiver&, const std::string&, std::string&, bool& skip) {
        skip = true;
    };
    // An entry that could not be decrypted for checking is not counted as damaged, hence 0.
    EXPECT_EQ(reader.Rebuild(rebuilt().string()), 0u);
    EXPECT_EQ(factsOf(rebuilt()), factsOf(archive()));
    TZipArchiver check;
    check.FileName = rebuilt().string();
    check.Open(ZipOpenMode::ReadOnly);
    // Only the original encryption header and key can accept this password, so the check shows
    // that the encrypted bytes came over unchanged.
    for (const char* name : {"a.txt", "b.txt"})
        EXPECT_TRUE(check.CheckEntryPassword(name, "right")) << name;
    EXPECT_FALSE(check.CheckEntryPassword("a.txt", "wrong"));
}

// A wrong password that happens to pass the check byte must not decode an intact entry into
// damaged data: the entry keeps its bytes and is reported, and the right password opens it.
TEST_F(RepairTest, AWrongPasswordPassingTheCheckByteLeavesTheEntryAsItWas) {
    writeEncryptedSample(archive());
    reader.Password = passwordPassingTheCheckByte(archive());
    // The handler always gives up, so the right password never enters the rebuild.
    reader.OnPassword = [](TZipBaseArchiver&, const std::string&, std::string&, bool& skip) {
        skip = true;
    };
    EXPECT_EQ(reader.Rebuild(rebuilt().string()), 1u);
    EXPECT_EQ(factsOf(rebuilt()), factsOf(archive()));
    // unzip decrypts the data and compares its CRC-32, which goes further than the facts: they
    // would not notice changed bytes of the same length.
    EXPECT_EQ(unzipTest(rebuilt(), "right").exitCode, 0) << unzipTest(rebuilt(), "right").output;
}

TEST_F(RepairTest, EncryptedEntriesOpenedByAPasswordStayEncryptedAndOthersDoNot) {
    writeEncryptedSample(archive());
    int asked = 0;
    reader.OnPassword = [&](TZipBaseArchiver&, const std::string&, std::string& password, bool&) {
        ++asked;
        password = "right";
    };
    EXPECT_EQ(reader.Rebuild(rebuilt().string()), 0u);
    // One question serves the whole archive: the password given for one entry is tried on the next
    // before the handler is asked again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(factsOf(rebuilt()), factsOf(archive()));
}

TEST_F(RepairTest, ARepairInPlaceThatFailsLeavesTheSourceByteForByte) {
    writeEncryptedSample(archive());
    const std::string before = readFile(archive());
    try {
        // The limit lasts until the end of the try block. Unwinding lifts it before the handler
        // and the checks below run.
        const FileSizeLimit full(100);
        reader.Rebuild(archive().string());
        // ADD_FAILURE records the missing exception without leaving the test, so the state of the
        // files is still checked.
        ADD_FAILURE() << "the repair could not write and still succeeded";
    } catch (const EZipException& e) {
        EXPECT_EQ(e.NativeError, 61);
    }
    EXPECT_EQ(readFile(archive()), before);
    // The single remaining file is the source itself; a half-written working file beside it would
    // make the count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST_F(RepairTest, AWriteFailureWithoutAPromptAbortsAndLeavesNoTarget) {
    useFixture("junk-after-end.zip");
    try {
        const FileSizeLimit full(1000);
        reader.Rebuild(rebuilt().string());
        ADD_FAILURE() << "the repair could not write and still succeeded";
    } catch (const EZipException& e) {
        EXPECT_EQ(e.NativeError, 61);
        // "File too large" is the system's text for EFBIG, so the cause given by the system must
        // reach the message.
        EXPECT_NE(e.ErrorMessage.find("File too large"), std::string::npos) << e.ErrorMessage;
    }
    EXPECT_FALSE(fs::exists(rebuilt()));
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST_F(RepairTest, AWriteFailureAsksThePromptAndAnIgnoredEntryIsReported) {
    useFixture("junk-after-end.zip");
    std::vector<std::string> asked;
    // The prompt is set on the class, not on the reader, so it outlives this test unless it is
    // taken back.
    TZipBaseArchiver::SetFailurePrompt([&](const std::string& text) {
        asked.push_back(text);
        return fxaIgnore;
    });
    std::size_t damaged = 0;
    {
        // The inner block ends the limit before the result is examined and before another process
        // is started to test it.
        const FileSizeLimit full(1500);
        damaged = reader.Rebuild(rebuilt().string());
    }
    // This stands before the first ASSERT, which may return from the test: the prompt holds a
    // reference to the local list and must not survive it.
    TZipBaseArchiver::SetFailurePrompt({});
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].find(". File processing error, possibly disk is full"), std::string::npos);
    // Each ignored entry counts once everywhere: one question, one damaged entry, one failure.
    EXPECT_EQ(damaged, asked.size());
    EXPECT_EQ(failures.size(), asked.size());
    EXPECT_EQ(pythonZipTest(rebuilt()).exitCode, 0);
}

TEST_F(RepairTest, SalvagedDataIsNamedDamaged) {
    useFixture("crc-flipped.zip");
    EXPECT_EQ(reader.Rebuild(rebuilt().string()), 1u);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].name, "docs/b.txt");
    EXPECT_EQ(failures[0].nativeError, 60);
    EXPECT_EQ(EZipException(ZipError::PartlyRecovered, "5000").ErrorMessage,
              "Partly recovered: 5000 bytes kept under the entry's own CRC-32 or "
              "authentication code, so it still fails every test");
    // The others keep every field; the salvaged one keeps its name, time, modes and its
    // own CRC-32, which the data it kept does not match.
    const auto source = factsOf(archive());
    const auto repaired = factsOf(rebuilt());
    // The loop indexes both lists with the same i, so unequal lengths have to stop the test here.
    ASSERT_EQ(repaired.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        EXPECT_EQ(repaired[i].name, source[i].name);
        EXPECT_EQ(repaired[i].time, source[i].time);
        EXPECT_EQ(repaired[i].attributes, source[i].attributes);
        EXPECT_EQ(repaired[i].crc, source[i].crc);
        // Sizes are compared only for the other entries, since a salvaged entry may hold less data
        // than its source.
        if (source[i].name != "docs/b.txt") {
            EXPECT_EQ(repaired[i], source[i]);
        }
    }
}

// Into a stream (what the fuzz target checks) the rebuild writes the file's bytes and
// reports the same entries.
TEST_F(RepairTest, ARebuildIntoAStreamWritesTheBytesOfTheRebuiltFile) {
    useFixture("crc-flipped.zip");
    EXPECT_EQ(reader.Rebuild(rebuilt().string()), 1u);
    MemoryStream out;
    EXPECT_EQ(reader.RebuildInto(out, "memory"), 1u);
    EXPECT_EQ(std::string(out.Data().begin(), out.Data().end()), readFile(rebuilt()));
    // Both rebuilds add to the same list, so the one damaged entry appears twice.
    EXPECT_EQ(failureCodes(), (std::vector<int>{60, 60}));
}

TEST_F(RepairTest, AnEntryThatCanBeNeitherDecodedNorCopiedIsNamed) {
    // The bzip2 entry's local header names another method: it cannot be decoded, nor
    // copied whole.
    std::string bytes = readFile(fixturesDir() / "bzip2-entry.zip");
    // In a local header the method follows the signature (4 bytes), version (2) and flags (2), so
    // it starts at offset 8. Clearing the low byte turns 12 (bzip2) into 0 (stored), while the
    // central directory still says 12.
    bytes[8] = 0;
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // Rebuild reads them.
    std::ofstream(archive(), std::ios::binary) << bytes;
    EXPECT_EQ(reader.Rebuild(rebuilt().string()), 1u);
    EXPECT_EQ(failureCodes(), std::vector<int>{62});
    EXPECT_EQ(EZipException(ZipError::UnsupportedMethod, "12 (bzip2)").ErrorMessage,
              "compression method 12 (bzip2) is not supported");
}

TEST_F(RepairTest, AManyEntryArchiveIsRepairedWithOneDirectory) {
    std::vector<CraftEntry> entries;
    for (int i = 0; i < 2000; ++i)
        entries.emplace_back("f" + std::to_string(i), "x");
    craft(entries);
    // Dropping the end record makes the repair scan, as on a damaged archive.
    std::string bytes = readFile(archive());
    // rfind takes the last signature, and everything from there on is cut. The central directory
    // before it stays.
    bytes.resize(bytes.rfind("PK\x05\x06"));
    std::ofstream(archive(), std::ios::binary) << bytes;
    EXPECT_EQ(reader.Rebuild(rebuilt().string()), 0u);
    EXPECT_EQ(factsOf(rebuilt()).size(), 2000u);
    // A directory written again after each entry would hold 1 + 2 + ... + 2000 = 2,001,000 records
    // instead of 2000, and the file would far exceed this bound.
    EXPECT_LT(fs::file_size(rebuilt()), 2 * bytes.size());
}

} // namespace
} // namespace vst::test
