/*
 * Reads archives back: restoring a whole backup, searching entries by mask, events, cancelling,
 * checksums, overwriting, passwords and damaged directories. Most tests craft an archive, set
 * options and handlers on reader, and then call extractAll or testAll, which open the archive
 * themselves; openReader is for tests that look at the open archive. BackupRestoreTest makes its
 * archive with a real writer, and PasswordTest uses a ready encrypted sample. Files are checked
 * below tmp/out or below the folder a handler chooses.
 */
#include "ReadFixture.h"
#include "ZipDeflate.h"
#include "ZipSamples.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

std::string bigText() {
    std::string text;
    for (int i = 0; text.size() < (5u << 19); ++i)
        text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    return text;
}

// A backup of tmp/src made as a backup run makes it: full paths, folders, a link.
class BackupRestoreTest : public ReadTest {
protected:
    void SetUp() override {
        tmp.write("src/big.txt", bigText());
        tmp.write("src/empty.txt", "");
        tmp.write("src/Grüße/日本語.txt", "unicode");
        tmp.write("src/script.sh", "#!/bin/sh\n");
        // Written before the chmod below takes away the owner's write permission.
        tmp.write("src/readonly.txt", "keep");
        ::chmod((tmp / "src/script.sh").c_str(), 0754);
        ::chmod((tmp / "src/readonly.txt").c_str(), 0444);
        // No file name implies this folder, so it comes back only if it has an entry of its own.
        tmp.mkdir("src/empty-folder");
        fs::create_symlink("big.txt", tmp / "src/link-to-big");
        TZipArchiver writer;
        writer.Zip64Mode = zmAuto;
        writer.FileName = archive().string();
        // Full paths let a restore without a base folder find the original place again.
        writer.Options.StorePath = spFullPathWithDrive;
        writer.BaseDir = (tmp / "src").string();
        writer.FileMasks = {"*.*"};
        // Empty unless a derived class has set it in its constructor, which runs before SetUp.
        writer.Password = password;
        writer.Open(ZipOpenMode::Create);
        writer.AddMatching();
        writer.Close();
    }

    // Compares with tmp/src, so the originals have to be there when it is called. A failed ASSERT
    // leaves only this function; the calling test goes on.
    void expectSameTree(const fs::path& restored) {
        for (const char* file :
             {"big.txt", "empty.txt", "Grüße/日本語.txt", "script.sh", "readonly.txt"}) {
            const fs::path a = tmp / "src" / file;
            const fs::path b = restored / file;
            ASSERT_TRUE(fs::exists(b)) << file;
            EXPECT_EQ(readFile(b), readFile(a)) << file;
            EXPECT_EQ(fs::status(b).permissions(), fs::status(a).permissions()) << file;
            const auto delta = fs::last_write_time(b) - fs::last_write_time(a);
            // The DOS time of a ZIP entry has steps of two seconds, so an exact match cannot be
            // asked for.
            EXPECT_LE(std::chrono::abs(delta), std::chrono::seconds(2)) << file;
        }
        EXPECT_TRUE(fs::is_directory(restored / "empty-folder"));
        ASSERT_TRUE(fs::is_symlink(restored / "link-to-big"));
        // The link must still name big.txt relatively, and must not have been turned into an
        // absolute path or a copy of the file.
        EXPECT_EQ(fs::read_symlink(restored / "link-to-big"), "big.txt");
    }

    std::string password;
};

TEST_F(BackupRestoreTest, RestoresInPlaceWhenTheBaseIsEmpty) {
    const fs::path saved = tmp / "saved";
    // The originals are moved away and an empty src takes their place, because the restore writes
    // to the very paths the backup was made from.
    fs::rename(tmp / "src", saved);
    fs::create_directory(tmp / "src");
    reader.BaseDir.clear();
    extractAll();
    EXPECT_TRUE(failures.empty());
    // The two trees change places again, since expectSameTree looks for the originals in tmp/src.
    fs::rename(tmp / "src", tmp / "restored");
    fs::rename(saved, tmp / "src");
    expectSameTree(tmp / "restored");
}

TEST_F(BackupRestoreTest, OnExtractFileRedirectsBelowAChosenFolder) {
    const std::string folder = (tmp / "chosen").string();
    // name arrives as stored, a full path without its first slash. A temporary folder /tmp/x
    // therefore ends up as chosen/tmp/x/src, the path that expectSameTree is given below.
    reader.OnExtractFile = [&](TZipBaseArchiver&, std::string& name, std::uint32_t&,
                               const std::string&) { name = folder + "/" + name; };
    extractAll();
    EXPECT_TRUE(failures.empty());
    expectSameTree(tmp / "chosen" / tmp.path().relative_path() / "src");
}

TEST_F(BackupRestoreTest, TestingFindsNothingWrongAndWritesNothing) {
    testAll();
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(fs::exists(tmp / "out"));
}

TEST_F(BackupRestoreTest, ExtractEntryToStreamNeedsTheFullNameAndGivesTheData) {
    openReader();
    // The stored name is the path without its leading slash.
    const std::string stored = (tmp / "src/big.txt").string().substr(1);
    MemoryStream out;
    reader.ExtractEntryToStream(stored, out);
    EXPECT_EQ(std::string(out.Data().begin(), out.Data().end()), bigText());
    MemoryStream none;
    try {
        // A mask such as "a.txt" finds an entry in a subfolder by its last component, as
        // EntryMaskTest shows; this call must not.
        reader.ExtractEntryToStream("big.txt", none);
        FAIL() << "the last component alone found the entry";
    } catch (const EZipException& e) {
        EXPECT_EQ(e.NativeError, 15);
        EXPECT_EQ(e.ErrorMessage, "File \"big.txt\" not found");
    }
}

// Same tree, but the archive is written with a password. It is set in the constructor because
// SetUp, which runs later, already uses it.
class EncryptedBackupRestoreTest : public BackupRestoreTest {
protected:
    EncryptedBackupRestoreTest() { password = "pw"; }
};

TEST_F(EncryptedBackupRestoreTest, RestoresWithItsPassword) {
    reader.Password = "pw";
    const std::string folder = (tmp / "chosen").string();
    reader.OnExtractFile = [&](TZipBaseArchiver&, std::string& name, std::uint32_t&,
                               const std::string&) { name = folder + "/" + name; };
    extractAll();
    EXPECT_TRUE(failures.empty());
    expectSameTree(tmp / "chosen" / tmp.path().relative_path() / "src");
}

TEST_F(ReadTest, FirstAndNextEntryFillTheSearchRecord) {
    // 1000 equal bytes deflate to far less than 100, which the check on PackedSize relies on.
    CraftEntry text{"data/sub/a.txt", std::string(1000, 'a'), true};
    craft({craftFolder("data/sub/"), text, {"top.bin", "xyz"}});
    openReader();
    TZipArchiveItem item;
    ASSERT_TRUE(reader.FirstEntry("*.*", item, 0x28BF));
    // The stored name is "data/sub/". The closing slash is dropped, and the rest is split at the
    // last slash that remains.
    EXPECT_EQ(item.Name, "sub");
    EXPECT_EQ(item.Folder, "data/");
    EXPECT_EQ(item.Size, 0);
    // An entry without data counts as fully saved; the formula used further down would divide by
    // zero.
    EXPECT_EQ(item.Ratio, 100);
    ASSERT_TRUE(reader.NextEntry(item));
    EXPECT_EQ(item.Name, "a.txt");
    EXPECT_EQ(item.Folder, "data/sub/");
    EXPECT_EQ(item.Size, 1000);
    EXPECT_LT(item.PackedSize, 100);
    // Ratio is the percentage saved: 1000 bytes packed into 20 would give 98.
    EXPECT_NEAR(item.Ratio, (1 - item.PackedSize / 1000.0) * 100, 1e-9);
    // The checksum covers the data before compression.
    EXPECT_EQ(item.Crc32, Crc32Update(0, text.data.data(), text.data.size()));
    // The Unix mode is in the upper 16 bits and the DOS attributes in the lower ones; 0x20 is the
    // archive bit. Together they make 0x81A40020.
    EXPECT_EQ(item.Attributes, 0100644u << 16 | 0x20);
    EXPECT_FALSE(item.IsEncrypted);
    ASSERT_TRUE(reader.NextEntry(item));
    EXPECT_EQ(item.Name, "top.bin");
    EXPECT_EQ(item.Folder, "");
    EXPECT_EQ(item.Ratio, 0); // stored: never negative
    EXPECT_FALSE(reader.NextEntry(item));
}

struct MaskCase {
    const char* mask;
    bool recurse;
    std::uint32_t attr;
    std::vector<std::string> found;
};

class EntryMaskTest : public ReadTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(EntryMaskTest, FindsTheEntriesTheMaskNames) {
    CraftEntry hidden{"docs/.hidden", "h"};
    // Hidden (0x02) and archive (0x20). This is why the case with the attributes 0x20 leaves
    // .hidden out.
    hidden.dosAttributes = 0x22;
    craft({craftFolder("docs/"),
           {"docs/A.TXT", "a"},
           {"docs/readme", "r"},
           hidden,
           {"docs/sub/b.txt", "b"},
           {"c.doc", "c"}});
    reader.Options.Recurse = GetParam().recurse;
    openReader();
    std::vector<std::string> found;
    TZipArchiveItem item;
    // FirstEntry starts the search and NextEntry continues it with the same item; the results come
    // in archive order.
    for (bool more = reader.FirstEntry(GetParam().mask, item, GetParam().attr); more;
         more = reader.NextEntry(item))
        found.push_back(item.Folder + item.Name);
    EXPECT_EQ(found, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, EntryMaskTest,
    ::testing::Values(
        MaskCase{"*.*",
                 true,
                 0x28BF,
                 {"docs", "docs/A.TXT", "docs/readme", "docs/.hidden", "docs/sub/b.txt", "c.doc"}},
        MaskCase{"*.*", true, 0x20, {"docs/A.TXT", "docs/readme", "docs/sub/b.txt", "c.doc"}},
        MaskCase{"*.*", false, 0x28BF, {"docs", "c.doc"}},
        MaskCase{"*.txt", true, 0x28BF, {"docs/A.TXT", "docs/sub/b.txt"}},
        MaskCase{"a.txt", true, 0x28BF, {"docs/A.TXT"}},
        MaskCase{"docs/a.txt", true, 0x28BF, {"docs/A.TXT"}},
        MaskCase{"/docs/a.txt", true, 0x28BF, {"docs/A.TXT"}},
        MaskCase{"docs/*.txt", false, 0x28BF, {"docs/A.TXT"}},
        MaskCase{"*.", true, 0x28BF, {"docs", "docs/readme"}},
        MaskCase{"?.doc", true, 0x28BF, {"c.doc"}}, MaskCase{"missing", true, 0x28BF, {}}),
    [](const ::testing::TestParamInfo<MaskCase>& info) {
        return "Case" + std::to_string(info.index);
    });

TEST_F(ReadTest, EveryReadingOperationNeedsAnOpenArchiveAndNoUpdate) {
    craft({{"a.txt", "a"}});
    MemoryStream sink;
    TZipArchiveItem item;
    // The order matters: the loop inside the update runs only the first three. An operation that
    // an update has to refuse belongs among them, and the bound of that loop grows with it.
    const std::vector<std::function<void()>> operations = {
        [&] { reader.ExtractMatching("*.*", 0x28BF); },
        [&] { reader.TestMatching("*.*", 0x28BF); },
        [&] { reader.ExtractEntryToStream("a.txt", sink); },
        [&] { reader.CheckEntryPassword("a.txt", ""); },
        [&] { reader.FirstEntry("*.*", item, 0x28BF); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        try {
            operations[i]();
            // ADD_FAILURE neither throws nor returns, so the remaining operations are still tried.
            ADD_FAILURE() << "operation " << i << " ran on a closed archive";
        } catch (const EZipException& e) {
            EXPECT_EQ(e.NativeError, 13) << i;
        }
    }
    // The archive is open now, so the error changes from 13, closed, to 26, an update under way.
    reader.Open(ZipOpenMode::ReadWrite);
    reader.BeginUpdate();
    for (std::size_t i = 0; i < 3; ++i) {
        try {
            operations[i]();
            ADD_FAILURE() << "operation " << i << " ran inside an update";
        } catch (const EZipException& e) {
            EXPECT_EQ(e.NativeError, 26) << i;
        }
    }
    reader.EndUpdate();
}

TEST_F(ReadTest, CheckEntryPasswordOfAMissingEntryFailsAsNotFound) {
    craft({{"a.txt", "a"}});
    openReader();
    try {
        reader.CheckEntryPassword("b.txt", "");
        FAIL();
    } catch (const EZipException& e) {
        // Not the 15 that ExtractEntryToStream gives for a missing entry.
        EXPECT_EQ(e.NativeError, 42);
    }
    // a.txt is not encrypted, so whatever password is given passes.
    EXPECT_TRUE(reader.CheckEntryPassword("a.txt", "anything"));
}

// Progress and confirmation events of a test run, in order.
TEST_F(ReadTest, RunEventsComeInOrderAndConfirmationPassesEntriesOver) {
    craft({{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}});
    std::vector<std::string> events;
    reader.OnOverallProgress = [&](TZipBaseArchiver&, double p, TZipProcessOperation op,
                                   TZipProgressPhase ph, bool&) {
        // ppProcess events are left out, so the list holds only the start and end of the run and
        // of each file. The 5 in the expected texts is the number of the operation, poTest.
        if (ph != ppProcess)
            events.push_back("overall " + std::to_string(int(p)) + " " + std::to_string(op));
    };
    reader.OnFileProgress = [&](TZipBaseArchiver&, const std::string& n, double p,
                                TZipProcessOperation, TZipProgressPhase ph, bool&) {
        if (ph != ppProcess)
            events.push_back(n + " " + std::to_string(int(p)));
    };
    reader.OnConfirmProcessFile = [&](TZipBaseArchiver&, const std::string& n,
                                      TZipProcessOperation op, bool& confirm) {
        EXPECT_EQ(op, poTest);
        // b.txt is refused before it starts, so it has no events at all, yet the run still ends at
        // 100.
        confirm = n != "b.txt";
    };
    testAll();
    EXPECT_EQ(events, (std::vector<std::string>{"overall 0 5", "a.txt 0", "a.txt 100", "c.txt 0",
                                                "c.txt 100", "overall 100 5"}));
}

TEST_F(ReadTest, CancelStopsTheRunAndRemovesThePartialFile) {
    craft({{"a.txt", "alpha"}, {"b.txt", std::string(3 << 20, 'b'), true}, {"c.txt", "gamma"}});
    bool ended = false;
    // Remembers whether the end event came; a cancelled run still has to send it.
    reader.OnOverallProgress = [&](TZipBaseArchiver&, double, TZipProcessOperation,
                                   TZipProgressPhase ph, bool&) { ended = ended || ph == ppEnd; };
    // cancel is true only once b.txt is being processed, so a.txt is complete by then and c.txt
    // has not been started.
    reader.OnFileProgress = [&](TZipBaseArchiver&, const std::string& n, double,
                                TZipProcessOperation, TZipProgressPhase ph,
                                bool& cancel) { cancel = n == "b.txt" && ph == ppProcess; };
    extractAll();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(fs::exists(tmp / "out/a.txt"));
    EXPECT_FALSE(fs::exists(tmp / "out/b.txt"));
    EXPECT_FALSE(fs::exists(tmp / "out/c.txt"));
    // Only a.txt is left: the partial data of b.txt must not stay under a temporary name either.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "out"), fs::directory_iterator()), 1);
}

// Data of several read chunks is inflated at once when all of it is in: within the
// thread's own buffers, with bytes of the shared budget, or streamed while another reader
// holds that budget. The run still reports every chunk as it reads it, and a wrong CRC-32
// or size still fails the entry.
TEST_F(ReadTest, EntryOfSeveralChunksReportsEachChunkAndIsVerified) {
    struct Case {
        const char* name;
        std::size_t size;
        bool budgetHeld;
    };
    for (const Case& c :
         {Case{"own buffers", 3u << 20, false}, Case{"shared budget", 12u << 20, false},
          Case{"budget held elsewhere", 12u << 20, true}}) {
        SCOPED_TRACE(c.name);
        // Holding the whole budget forces the reader to stream. The optional gives the budget back
        // at the end of each pass.
        std::optional<WholeInflateGrant> elsewhere;
        if (c.budgetHeld)
            elsewhere.emplace(WholeInflateGrant::kBudget);
        // A fixed seed gives the same bytes on every run. Random bytes do not compress, so the
        // packed data is as long as intended and spans several chunks.
        std::mt19937 random(7);
        std::string noise(c.size, '\0');
        for (char& b : noise)
            b = static_cast<char>(random());
        CraftEntry badCrc{"bad-crc.bin", noise, true};
        badCrc.crc = 0x12345678;
        CraftEntry shortClaim{"short.bin", noise, true};
        // One byte less than the data really has: the size alone is wrong, while bad-crc.bin has
        // only a wrong checksum.
        shortClaim.claimedSize = static_cast<std::uint32_t>(noise.size() - 1);
        craft({{"noise.bin", noise, true}, badCrc, shortClaim});
        std::vector<int> percents;
        reader.OnFileProgress = [&](TZipBaseArchiver&, const std::string& n, double p,
                                    TZipProcessOperation, TZipProgressPhase ph, bool&) {
            if (n == "noise.bin" && ph == ppProcess)
                percents.push_back(int(p));
        };
        openReader();
        const std::uint64_t packed = reader.Directory()[0].PackedSize();
        ASSERT_GT(packed, c.size);
        reader.Close();
        // The same reader and output folder serve all three passes, so what the last one left is
        // cleared first.
        failures.clear();
        fs::remove_all(tmp / "out");
        extractAll();
        EXPECT_EQ(readFile(tmp / "out/noise.bin"), noise);
        std::vector<int> expected;
        // One event for each 1 MiB of packed data, with the percentage at which that chunk starts.
        // The 3 MiB case packs to slightly more than 3 MiB, so it has four chunks and expects 0,
        // 33, 66 and 99.
        for (std::uint64_t at = 0; at < packed; at += 1u << 20)
            expected.push_back(int(double(at) / double(packed) * 100));
        EXPECT_EQ(percents, expected);
        ASSERT_EQ(failures.size(), 2u);
        EXPECT_EQ(failures[0].name, "bad-crc.bin");
        EXPECT_EQ(failures[0].nativeError, 8);
        EXPECT_EQ(failures[1].name, "short.bin");
        EXPECT_EQ(failures[1].nativeError, 8);
    }
    // Every reader gave back what it held.
    EXPECT_TRUE(WholeInflateGrant(WholeInflateGrant::kBudget).Granted());
}

// The budget is shared: what one holder has, no other can take until it goes.
TEST(WholeInflateBudget, GrantsNeverAddUpToMoreThanTheBudget) {
    constexpr std::size_t kHalf = WholeInflateGrant::kBudget / 2;
    // Built in place so that reset can end the grant in the middle of the test. It leaves kHalf -
    // 1 of the budget, so a request for kHalf is refused and one byte less is granted.
    std::optional<WholeInflateGrant> first(std::in_place, kHalf + 1);
    ASSERT_TRUE(first->Granted());
    EXPECT_FALSE(WholeInflateGrant(kHalf).Granted());
    // A temporary grant is given back at the end of its own statement and does not count against
    // the next line.
    EXPECT_TRUE(WholeInflateGrant(kHalf - 1).Granted());
    first.reset();
    EXPECT_TRUE(WholeInflateGrant(kHalf).Granted());
    // More than the whole budget is refused even when nobody holds any of it.
    EXPECT_FALSE(WholeInflateGrant(WholeInflateGrant::kBudget + 1).Granted());
}

TEST_F(ReadTest, BadCrcFailsAsNotVerifiedAndLeavesWhatWasThere) {
    CraftEntry bad{"a.txt", "new content", true};
    bad.crc = 0x12345678;
    CraftEntry badNew{"c.txt", std::string(100000, 'c'), true};
    badNew.crc = 0x12345678;
    craft({bad, {"b.txt", "fine"}, badNew});
    // a.txt already has an older version on disk, while c.txt does not exist yet. A failure must
    // keep the first and must not create the second.
    tmp.write("out/a.txt", "previous");
    extractAll();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].name, "a.txt");
    EXPECT_EQ(failures[0].nativeError, 8);
    EXPECT_EQ(failures[0].errorCode, 4);
    EXPECT_EQ(failures[1].name, "c.txt");
    EXPECT_EQ(readFile(tmp / "out/a.txt"), "previous");
    EXPECT_EQ(readFile(tmp / "out/b.txt"), "fine");
    // Neither a temporary file nor the new name of the failed entry is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "out"), fs::directory_iterator()), 2);

    failures.clear();
    // With this switch on, the same wrong checksums are no failures and the data replaces what was
    // there.
    reader.ExtractCorruptedFiles = true;
    extractAll();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(readFile(tmp / "out/a.txt"), "new content");
    EXPECT_EQ(readFile(tmp / "out/c.txt"), std::string(100000, 'c'));
}

TEST_F(ReadTest, AFolderThatCannotBeMadeFailsAsCannotCreateFolder) {
    craft({{"a/b.txt", "b"}, {"c.txt", "c"}});
    // out/a is a file, so the folder needed for a/b.txt cannot be made. Only that entry fails;
    // c.txt is still extracted.
    tmp.write("out/a", "a file where a folder should be");
    extractAll();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].nativeError, 20);
    EXPECT_EQ(failures[0].errorCode, 10);
    EXPECT_EQ(readFile(tmp / "out/c.txt"), "c");
}

TEST_F(ReadTest, FailureActionsRetryIgnoreAndAbort) {
    CraftEntry bad{"a.txt", "x"};
    // A wrong checksum, so each attempt at a.txt fails in the same way.
    bad.crc = 1;
    craft({bad, {"b.txt", "b"}});
    for (TZipAction last : {fxaIgnore, fxaAbort}) {
        int calls = 0;
        reader.OnProcessFileFailure =
            [&](TZipBaseArchiver&, const std::string&, TZipProcessOperation, int, int,
                const std::string&, TZipAction& action) { action = ++calls < 3 ? fxaRetry : last; };
        fs::remove_all(tmp / "out");
        extractAll();
        // Three calls: the first attempt and two retries, all for a.txt. b.txt is extracted after
        // an ignore and never reached after an abort.
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(fs::exists(tmp / "out/b.txt"), last == fxaIgnore);
    }
}

struct OverwriteCase {
    TZipOverwriteMode mode;
    int fileAgeDays; // the existing file's age; the entry is from 2024
    bool readOnly;
    bool replaceReadOnly;
    bool replaced;
};

class OverwriteTest : public ReadTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteTest, ExistingTargetsFollowTheOptions) {
    craft({{"a.txt", "from archive"}});
    const fs::path target = tmp.write("out/a.txt", "on disk");
    const auto age = std::chrono::days(GetParam().fileAgeDays);
    // An age of 0 makes the file newer than the entry, and 365 * 20 = 7300 days makes it older.
    // omIfNewer replaces only in the second case and omIfOlder only in the first.
    fs::last_write_time(target, fs::file_time_type::clock::now() - age);
    if (GetParam().readOnly)
        ::chmod(target.c_str(), 0444);
    reader.Options.OverwriteMode = GetParam().mode;
    reader.Options.ReplaceReadOnly = GetParam().replaceReadOnly;
    extractAll();
    // A target that is kept because of the options is passed over and does not count as a failure.
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(readFile(target), GetParam().replaced ? "from archive" : "on disk");
}

INSTANTIATE_TEST_SUITE_P(Modes, OverwriteTest,
                         ::testing::Values(OverwriteCase{omAlways, 0, false, true, true},
                                           OverwriteCase{omNever, 0, false, true, false},
                                           OverwriteCase{omIfNewer, 0, false, true, false},
                                           OverwriteCase{omIfNewer, 365 * 20, false, true, true},
                                           OverwriteCase{omIfOlder, 0, false, true, true},
                                           OverwriteCase{omIfOlder, 365 * 20, false, true, false},
                                           OverwriteCase{omAlways, 0, true, true, true},
                                           OverwriteCase{omAlways, 0, true, false, false}));

TEST_F(ReadTest, ReadOnlyDosAttributeAndUnixModeAreApplied) {
    CraftEntry dos{"dos.txt", "d"};
    // Without a Unix mode the DOS attributes decide: 0x21 is read-only (0x01) and archive (0x20).
    dos.mode = 0;
    dos.dosAttributes = 0x21;
    CraftEntry unixMode{"exec.sh", "e"};
    unixMode.mode = 0104755; // set-user-ID is not restored
    craft({dos, unixMode});
    extractAll();
    EXPECT_EQ(fs::status(tmp / "out/dos.txt").permissions() & fs::perms::owner_write,
              fs::perms::none);
    EXPECT_EQ(fs::status(tmp / "out/exec.sh").permissions(), static_cast<fs::perms>(0755));
}

TEST_F(ReadTest, NamesWithoutTheUtf8FlagThatAreNotUtf8ReadAsCp437) {
    // The literal is split because a hex escape takes in every hex digit that follows: "\x81ber"
    // would be read as \x81be and an r. In code page 437 0x81 is ü and 0xe9 is Θ.
    craft({{"\x81"
            "ber-"
            "\xe9"
            "t"
            "\xe9"
            ".txt",
            "cp437"},
           {"Grüße.txt", "utf8"}});
    openReader();
    EXPECT_EQ(listNames(), (std::vector<std::string>{"über-ΘtΘ.txt", "Grüße.txt"}));
}

TEST_F(ReadTest, DataAheadOfTheArchiveIsSkipped) {
    // 1000 bytes stand ahead of the first local header, as in a self-extracting archive.
    craft({{"a.txt", "alpha"}, {"b.txt", "beta", true}}, std::string(1000, 'S'));
    extractAll();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(readFile(tmp / "out/b.txt"), "beta");
    openReader();
    EXPECT_EQ(reader.DataAhead(), 1000u);
}

TEST_F(ReadTest, ALongestCommentStillFindsTheEndRecord) {
    // 65535 is the longest comment a 16-bit length can give, which puts the end record as far from
    // the end of the file as it can be.
    writeCraftedZip(archive(), {{"a.txt", "alpha"}}, {}, std::string(65535, 'c'));
    // With recovery off, a scan for entries cannot hide a failure to find the end record.
    reader.RecoverOnOpen = false;
    openReader();
    EXPECT_EQ(listNames(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(reader.ArchiveComment().size(), 65535u);
}

// A full 16-bit count without Zip64 records is believed only when the directory holds
// exactly its records; a directory of two records under that count is scanned, with the
// switch on or off, and the scan says so.
TEST_F(ReadTest, AFullSixteenBitCountOverTooFewRecordsIsScanned) {
    std::string bytes = craftZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    const std::size_t end = bytes.rfind("PK\x05\x06");
    // Bytes 8 to 11 of the end record are the two 16-bit entry counts, for this disk and in total.
    // Both become 0xFFFF, the value that normally points to Zip64 records.
    bytes[end + 8] = bytes[end + 9] = bytes[end + 10] = bytes[end + 11] = '\xff';
    std::ofstream(archive(), std::ios::binary) << bytes;
    for (const bool recover : {true, false}) {
        reader.RecoverOnOpen = recover;
        openReader();
        EXPECT_TRUE(reader.DirectoryRecovered()) << recover;
        EXPECT_EQ(listNames(), (std::vector<std::string>{"a.txt", "b.txt"})) << recover;
        reader.Close();
    }
}

TEST_F(ReadTest, Deflate64IsNotSupported) {
    std::string bytes = craftZip({{"a.txt", "alpha"}});
    // The first local header starts at byte 0 and has its method at offset 8; the central record
    // has it at offset 10. Both are set to 9, Deflate64, so that the two agree. The high byte of
    // each field is already 0.
    bytes[8] = 9;                             // local header method
    bytes[bytes.find("PK\x01\x02") + 10] = 9; // central record method
    std::ofstream(archive(), std::ios::binary) << bytes;
    testAll();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].nativeError, 55);
    EXPECT_EQ(failures[0].errorCode, 32);
}

// An archive whose entries a.txt and b.txt are encrypted with "right", c.txt not.
class PasswordTest : public ReadTest {
protected:
    void SetUp() override {
        writeEncryptedSample(archive());
        // Records each question and answers it with answer. An empty answer, the default, skips
        // the entry, so a test that wants a password sets answer before the run.
        reader.OnPassword = [this](TZipBaseArchiver&, const std::string& name,
                                   std::string& password, bool& skip) {
            asked.push_back(name);
            password = answer;
            skip = answer.empty();
        };
    }

    std::vector<std::string> asked;
    std::string answer;
};

TEST_F(PasswordTest, TheRightPasswordExtractsWithoutAsking) {
    reader.Password = "right";
    extractAll();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(failures.empty());
    // Each sample file contains its own name.
    EXPECT_EQ(readFile(tmp / "out/b.txt"), "b.txt");
}

TEST_F(PasswordTest, OnPasswordAnswersAndThePasswordStays) {
    reader.Password = "wrong";
    answer = "right";
    extractAll();
    // b.txt needs the password too but is not asked about: the answer given for a.txt has replaced
    // the wrong password in reader.
    EXPECT_EQ(asked, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(reader.Password, "right");
    EXPECT_EQ(readFile(tmp / "out/a.txt"), "a.txt");
}

TEST_F(PasswordTest, SkippedEntriesLeaveNoFileAndNoFailure) {
    extractAll();
    // Without a password to keep, the question comes again for each encrypted entry. c.txt is not
    // encrypted and is extracted as usual.
    EXPECT_EQ(asked, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(fs::exists(tmp / "out/a.txt"));
    EXPECT_FALSE(fs::exists(tmp / "out/b.txt"));
    EXPECT_EQ(readFile(tmp / "out/c.txt"), "c.txt");
}

TEST_F(PasswordTest, CheckEntryPasswordProvesThePasswordWithoutAsking) {
    openReader();
    EXPECT_TRUE(reader.CheckEntryPassword("a.txt", "right"));
    EXPECT_FALSE(reader.CheckEntryPassword("a.txt", "wrong"));
    EXPECT_FALSE(reader.CheckEntryPassword("a.txt", ""));
    EXPECT_TRUE(reader.CheckEntryPassword("c.txt", ""));
    EXPECT_TRUE(asked.empty());
    // The passwords tried are used only for the check and are not taken over by reader.
    EXPECT_EQ(reader.Password, "");
}

} // namespace
} // namespace vst::test
