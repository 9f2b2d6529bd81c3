/*
 * Changes archives that already hold entries and checks the outcome in the closed file. The tests
 * open the archive, add or alter entries, call Close, which commits what is pending, and then read
 * the directory and data again with readBack. The last test makes calls in the wrong state or with
 * missing names and compares the error numbers that nativeErrorOf picks out of the exceptions.
 */
#include "ArchiveFixture.h"

#include <filesystem>

namespace vst::test {
namespace {

using UpdateTest = ArchiveTest;

// Returns 0 when the action completes, so a call that wrongly succeeds shows up as a wrong number.
// Exceptions of other types pass through and fail the test.
int nativeErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EZipException& e) {
        return e.NativeError;
    }
    return 0;
}

TEST_F(UpdateTest, ReplacingAnEarlyEntryKeepsItsPlaceAndTheDataAfterIt) {
    zip.Open(ZipOpenMode::Create);
    addText("a.txt", "first a");
    addText("b.txt", "bee");
    addText("c.txt", "sea");
    // The new text has 31 characters against 7, so the entry outgrows its old place. The data of
    // b.txt and c.txt has to move, and their recorded offsets with it.
    addText("a.txt", "second a, longer than the first");
    zip.Close();
    const TZipDirManager dir = readBack();
    ASSERT_EQ(dir.Items.Count(), 3u);
    EXPECT_EQ(dir.Items[0].StoredName, "a.txt");
    EXPECT_EQ(entryData(dir.Items[0]), "second a, longer than the first");
    EXPECT_EQ(entryData(dir.Items[1]), "bee");
    EXPECT_EQ(entryData(dir.Items[2]), "sea");
}

TEST_F(UpdateTest, AttributeChangesKeepTheData) {
    zip.Open(ZipOpenMode::Create);
    addText("a.txt", "alpha");
    addText("dir/", "");
    zip.SetEntryAttributes("*.txt", 0x21);
    // The folder is stored as "dir/" but is found without the slash.
    zip.SetEntryAttributes("dir", 0x01);
    zip.SetEntryInternalAttributes("a.txt", 1);
    zip.Close();
    const TZipDirManager dir = readBack();
    EXPECT_EQ(dir.Items[0].Record.ExternalAttributes, 0x21u);
    EXPECT_EQ(dir.Items[0].Record.InternalAttributes, 1u);
    EXPECT_EQ(dir.Items[1].Record.ExternalAttributes, 0x11u); // a folder keeps its folder bit
    EXPECT_EQ(entryData(dir.Items[0]), "alpha");
}

TEST_F(UpdateTest, NestedUpdatesCommitOnceAtTheOutermostEnd) {
    int commits = 0;
    // The overall start phase comes once for each commit, and the comparison adds 1 or 0.
    zip.OnOverallProgress = [&](TZipBaseArchiver&, double, TZipProcessOperation,
                                TZipProgressPhase phase, bool&) { commits += phase == ppStart; };
    zip.Open(ZipOpenMode::Create);
    zip.BeginUpdate();
    zip.BeginUpdate();
    addText("a.txt", "a");
    addText("b.txt", "b");
    zip.EndUpdate();
    // Two BeginUpdate calls against one EndUpdate leave one level open, so nothing may be written
    // yet, not even an end record.
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(archiveSize(), 0u);
    zip.Close(); // commits what is pending
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(readBack().Items.Count(), 2u);
}

TEST_F(UpdateTest, AnExistingArchiveOpensForAppending) {
    zip.Open(ZipOpenMode::Create);
    addText("a.txt", "alpha");
    zip.Close();
    // Without a mode, an existing file opens for reading and writing with its directory loaded;
    // creating it anew would lose a.txt.
    zip.Open();
    EXPECT_EQ(zip.OpenMode(), ZipOpenMode::ReadWrite);
    EXPECT_EQ(zip.Directory().Count(), 1u);
    addText("b.txt", "beta");
    zip.Close();
    const TZipDirManager dir = readBack();
    ASSERT_EQ(dir.Items.Count(), 2u);
    EXPECT_EQ(entryData(dir.Items[0]), "alpha");
    EXPECT_EQ(entryData(dir.Items[1]), "beta");
}

TEST_F(UpdateTest, OverwriteModesDecideAboutExistingNames) {
    struct Case {
        TZipOverwriteMode mode;
        const char* expected;
    };
    for (const Case c : {Case{omAlways, "new"}, Case{omNever, "old"}, Case{omIfOlder, "old"}}) {
        // The previous round left its own mode behind. It is reset so that the first a.txt is
        // stored under the same conditions each time.
        zip.Options.OverwriteMode = omAlways;
        zip.Open(ZipOpenMode::Create);
        addText("a.txt", "old");
        zip.Options.OverwriteMode = c.mode;
        addText("a.txt", "new");
        zip.Close();
        EXPECT_EQ(entryData(readBack().Items[0]), c.expected) << c.mode;
    }
}

TEST_F(UpdateTest, MisuseRaisesTheTabledErrors) {
    TZipArchiver other;
    // No file name is set yet, and the error number depends on how Open is called: 9 without a
    // mode, 10 with one.
    EXPECT_EQ(nativeErrorOf([&] { other.Open(); }), 9);
    EXPECT_EQ(nativeErrorOf([&] { other.Open(ZipOpenMode::ReadWrite); }), 10);
    other.FileName = (tmp / "missing.zip").string();
    EXPECT_EQ(nativeErrorOf([&] { other.Open(ZipOpenMode::ReadOnly); }), 12);
    MemoryStream empty;
    // None of the opens above succeeded, so the archiver is still closed when these two calls ask
    // it to add.
    EXPECT_EQ(nativeErrorOf([&] { other.AddEntryFromStream("x", empty, 0, 0); }), 13);
    EXPECT_EQ(nativeErrorOf([&] { other.AddMatching(); }), 13);

    // Leaves an archive without entries on disk: the read-only open needs an existing file, and
    // "none" must match nothing below.
    zip.Open(ZipOpenMode::Create);
    zip.Close();
    zip.Open(ZipOpenMode::ReadOnly);
    EXPECT_EQ(nativeErrorOf([&] { zip.BeginUpdate(); }), 32);
    zip.Close();
    zip.Open(ZipOpenMode::ReadWrite);
    EXPECT_EQ(nativeErrorOf([&] { zip.SetEntryAttributes("none", 0); }), 31);
    EXPECT_EQ(nativeErrorOf([&] { zip.SetEntryInternalAttributes("none", 0); }), 38);
}

} // namespace
} // namespace vst::test
