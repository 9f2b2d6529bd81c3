/*
 * Runs AddMatching over small folder trees and checks which names are stored, and in which order.
 * The parameterized test builds one fixed tree for each case and compares the names below its data
 * folder; the tests after it cover single situations such as links, hidden files and names that
 * differ in case. Masks and options are set before Open and AddMatching. Names are read either
 * from the archive while it is open or, after Close, from the file through readBack.
 */
#include "ArchiveFixture.h"

#include <filesystem>
#include <map>

namespace vst::test {
namespace {

// "{D}" in masks stands for the data folder's full path.
struct SelectionCase {
    // The title becomes the test's name, so it must be unique and made of letters and digits.
    const char* title;
    const char* baseDir; // relative to the temporary folder
    std::vector<std::string> masks;
    std::vector<std::string> exclusions;
    bool recurse;
    // The comparison includes the order, so the names are listed as the walk meets them.
    std::vector<std::string> expected; // stored names below the data folder
};

class SelectionTest : public ArchiveTest, public ::testing::WithParamInterface<SelectionCase> {
protected:
    // Builds ten files and five folders, each file holding its own relative path as content.
    // README and Temp/noext have no dot, which is where "*.*" behaves differently as a mask and as
    // an exclusion.
    void SetUp() override {
        for (const char* file : {"a.doc", "b.txt", "c.tmp", "README", "sub/d.doc", "sub/e.tmp",
                                 "sub/deep/f.doc", "Temp/x.txt", "Temp/noext", "Temp/inner/y.txt"})
            tmp.write(std::string("data/") + file, file);
        // A folder without files can only show up through an entry of its own.
        tmp.mkdir("data/empty");
        data = (tmp / "data").string();
    }

    std::string expand(std::string text) const {
        if (const std::size_t at = text.find("{D}"); at != std::string::npos)
            text.replace(at, 3, data);
        return text;
    }

    // Stored names carry the full path without its leading slash, hence substr(1). With data at
    // /tmp/t/data the prefix is "tmp/t/data/", and "tmp/t/data/sub/d.doc" becomes "sub/d.doc". A
    // name outside the folder gets a "!" in front, so it cannot pass for an expected one.
    std::vector<std::string> selectedBelowData() const {
        std::vector<std::string> names;
        const std::string prefix = data.substr(1) + "/";
        for (const std::string& name : storedNames())
            names.push_back(name.starts_with(prefix) ? name.substr(prefix.size()) : "!" + name);
        return names;
    }

    std::string data;
};

TEST_P(SelectionTest, SelectsInWalkOrder) {
    const SelectionCase& c = GetParam();
    // Full paths give every case the same prefix to strip, whether its masks are absolute or
    // relative to BaseDir.
    zip.Options.StorePath = spFullPathWithDrive;
    zip.Options.Recurse = c.recurse;
    zip.BaseDir = (tmp / c.baseDir).string();
    for (const std::string& m : c.masks)
        zip.FileMasks.push_back(expand(m));
    for (const std::string& e : c.exclusions)
        zip.ExclusionMasks.push_back(expand(e));
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    EXPECT_EQ(selectedBelowData(), c.expected);
    zip.Close();
    // Reading the closed file again shows that the selected entries were really written, and that
    // an empty selection still leaves a readable archive.
    EXPECT_EQ(readBack().Items.Count(), c.expected.size());
}

// In each folder the files come before the subfolders, both in byte order with capitals first:
// README before a.doc, Temp/ before empty/. A folder's own entry precedes its content.
const std::vector<std::string> kWholeTree = {"README",     "a.doc",       "b.txt",
                                             "c.tmp",      "Temp/",       "Temp/noext",
                                             "Temp/x.txt", "Temp/inner/", "Temp/inner/y.txt",
                                             "empty/",     "sub/",        "sub/d.doc",
                                             "sub/e.tmp",  "sub/deep/",   "sub/deep/f.doc"};

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SelectionTest,
    ::testing::Values(
        SelectionCase{"SingleFolderRecursive", "data", {"*.*"}, {}, true, kWholeTree},
        // Folder names match "*.*" through their trailing-dot form, so recursion off changes
        // nothing.
        SelectionCase{"SingleFolderFlat", "data", {"*.*"}, {}, false, kWholeTree},
        SelectionCase{"MaskFlat", "", {"{D}/*.doc"}, {}, false, {"a.doc"}},
        SelectionCase{
            "MaskRecursive", "", {"{D}/*.doc"}, {}, true, {"a.doc", "sub/d.doc", "sub/deep/f.doc"}},
        SelectionCase{"RelativeMaskRecursive",
                      "data",
                      {"*.doc"},
                      {},
                      true,
                      {"a.doc", "sub/d.doc", "sub/deep/f.doc"}},
        SelectionCase{"ExactFile", "", {"{D}/a.doc"}, {}, true, {"a.doc"}},
        SelectionCase{"TmpAtAnyDepth",
                      "data",
                      {"*.*"},
                      {"*.tmp"},
                      true,
                      {"README", "a.doc", "b.txt", "Temp/", "Temp/noext", "Temp/x.txt",
                       "Temp/inner/", "Temp/inner/y.txt", "empty/", "sub/", "sub/d.doc",
                       "sub/deep/", "sub/deep/f.doc"}},
        SelectionCase{"FolderContentByWildcard",
                      "data",
                      {"*.*"},
                      {"{D}/Temp/*.*"},
                      true,
                      {"README", "a.doc", "b.txt", "c.tmp", "Temp/", "Temp/noext", "empty/", "sub/",
                       "sub/d.doc", "sub/e.tmp", "sub/deep/", "sub/deep/f.doc"}},
        SelectionCase{"FolderItself",
                      "data",
                      {"*.*"},
                      {"{D}/Temp"},
                      true,
                      {"README", "a.doc", "b.txt", "c.tmp", "empty/", "sub/", "sub/d.doc",
                       "sub/e.tmp", "sub/deep/", "sub/deep/f.doc"}},
        SelectionCase{
            "OneFileThroughTwoMasks", "", {"{D}/b.txt", "{D}/*.txt"}, {}, false, {"b.txt"}},
        SelectionCase{"NothingMatches", "", {"{D}/*.none"}, {}, true, {}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.title; });

using SelectionEdges = ArchiveTest;

TEST_F(SelectionEdges, TheArchiveInsideAnIncludedFolderIsLeftOut) {
    tmp.write("a.txt", "a");
    zip.FileMasks = {"*.*"};
    zip.Open(ZipOpenMode::Create);
    addText("early.txt", "so the archive is not empty while walking");
    zip.AddMatching();
    // The archive lies in the folder being walked and already exists on disk, yet its name is
    // missing here. early.txt comes first because it was added before the walk.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"early.txt", "a.txt"}));
    zip.Close();
}

TEST_F(SelectionEdges, OneFileThroughTwoMasksIsWrittenOnceAsAnUpdate) {
    tmp.write("a.txt", "content");
    std::vector<TZipProcessOperation> ops;
    // Counting only the start phase gives one record for each time an entry is processed, however
    // many progress events follow.
    zip.OnFileProgress = [&](TZipBaseArchiver&, const std::string&, double, TZipProcessOperation op,
                             TZipProgressPhase phase, bool&) {
        if (phase == ppStart)
            ops.push_back(op);
    };
    zip.FileMasks = {"a.txt", "*.txt"};
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();
    // The second mask reaches the file again before anything is written, so there is a single
    // start event, and it carries poUpdate although the archive is new.
    EXPECT_EQ(ops, std::vector<TZipProcessOperation>{poUpdate});
    EXPECT_EQ(entryData(readBack().Items[0]), "content");
}

// A.txt and a.txt are two files here: both are stored, each with its own data. Masks
// still match without regard to case, and a file reached twice is still one entry.
TEST_F(SelectionEdges, NamesThatDifferOnlyInCaseAreAllStored) {
    // The test needs a file system that tells case apart; elsewhere the second write would replace
    // the first file.
    tmp.write("A.txt", "upper");
    tmp.write("a.txt", "lower");
    tmp.write("Dir/f", "upper folder");
    tmp.write("dir/f", "lower folder");
    // "*.TXT" reaches both text files and "*.*" reaches them again, so case-blind matching and
    // repeated finds are tested together.
    zip.FileMasks = {"*.TXT", "*.*"};
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();
    const TZipDirManager written = readBack();
    std::map<std::string, std::string> stored;
    // The slash marks folders, so a folder cannot be confused with an empty file.
    for (const TDirItem& item : written.Items.Items())
        stored[item.StoredName] = item.IsFolder() ? "/" : entryData(item);
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"A.txt", "upper"},
                                                          {"a.txt", "lower"},
                                                          {"Dir/", "/"},
                                                          {"Dir/f", "upper folder"},
                                                          {"dir/", "/"},
                                                          {"dir/f", "lower folder"}}));
}

TEST_F(SelectionEdges, LinkedFoldersAreStoredAsLinksAndNotEntered) {
    tmp.write("real/inside.txt", "x");
    std::filesystem::create_directory_symlink(tmp / "real", tmp / "alias");
    zip.FileMasks = {"*.*"};
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    // The link stands among the files, without a trailing slash, and no "alias/inside.txt"
    // follows: entering it would store the same content twice.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"alias", "real/", "real/inside.txt"}));
    zip.Close();
}

TEST_F(SelectionEdges, HiddenFilesFollowTheSearchFilter) {
    tmp.write(".hidden", "h");
    tmp.write("shown", "s");
    zip.FileMasks = {"*.*"};
    // Only the hidden bit is taken out of the filter. On Unix the leading dot is what makes a file
    // hidden, so ".hidden" drops out and "shown" stays.
    zip.Options.SearchAttr = 0x28BF & ~faAttr::Hidden;
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    EXPECT_EQ(storedNames(), std::vector<std::string>{"shown"});
    zip.Close();
}

} // namespace
} // namespace vst::test
