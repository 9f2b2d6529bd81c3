/*
 * Extracts archives crafted to write outside the output folder, to go through links or to claim
 * false sizes, and checks what is on disk afterwards. craft puts the archive into tmp as in.zip,
 * extractAll unpacks it below tmp/out unless OnExtractFile renames the entries, and failures
 * collects what could not be extracted. A refused entry has to show up twice: as a recorded
 * failure with its native error, and as nothing written elsewhere in tmp. The last two tests turn
 * from names to sizes, and watch memory and the length of the output.
 */
#include "ReadFixture.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

// Every file below tmp, so that a test sees anything that landed outside tmp/out.
std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> files;
    // is_directory follows links, so the is_symlink test is what keeps a link to a folder in the
    // list. The iterator does not descend through links by default, so a file reached only through
    // one is listed once, at its real place.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
        if (!it->is_directory() || it->is_symlink())
            files.push_back(it->path().lexically_relative(root).string());
    // Directory order is unspecified; sorting lets a test compare with a fixed list.
    std::sort(files.begin(), files.end());
    return files;
}

struct EscapeCase {
    const char* name;
    std::vector<CraftEntry> entries;
    std::vector<std::string> files; // below tmp afterwards, the archive aside
    std::size_t failures;
    int nativeError = 19; // 80: a ".." name; 19: a path through a link the run made
};

class EscapeTest : public ReadTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeTest, NothingLandsOutsideTheBaseFolder) {
    // The links point to "../outside", which from tmp/out is this folder. Without it a write
    // through a link could fail merely for want of a target.
    tmp.mkdir("outside");
    craft(GetParam().entries);
    extractAll();
    std::vector<std::string> files = filesBelow(tmp.path());
    // craft has left in.zip in tmp, so find has a match; erase must not be given end().
    files.erase(std::find(files.begin(), files.end(), "in.zip"));
    EXPECT_EQ(files, GetParam().files);
    EXPECT_EQ(failures.size(), GetParam().failures);
    // Cases that expect no failure never enter this loop, so their default nativeError of 19 plays
    // no part.
    for (const Failure& f : failures)
        EXPECT_EQ(f.nativeError, GetParam().nativeError) << f.name;
}

// AbsoluteName is no failure: the leading slash is dropped and the entry lands below out.
// FolderThroughLink fails twice, once for the folder and once for the file in it. In
// FileReplacesALink the victim does not exist beforehand, so a write through the link would create
// it and add a name to the list.
INSTANTIATE_TEST_SUITE_P(
    Crafted, EscapeTest,
    ::testing::Values(
        EscapeCase{
            "ParentName", {{"../outside/evil.txt", "x"}, {"ok.txt", "y"}}, {"out/ok.txt"}, 1, 80},
        EscapeCase{"ParentInside", {{"a/../../outside/evil.txt", "x"}}, {}, 1, 80},
        EscapeCase{"AbsoluteName", {{"/outside/abs.txt", "x"}}, {"out/outside/abs.txt"}, 0},
        EscapeCase{"FileThroughLink",
                   {craftLink("lnk", "../outside"), {"lnk/evil.txt", "x"}},
                   {"out/lnk"},
                   1},
        EscapeCase{
            "FolderThroughLink",
            {craftLink("lnk", "../outside"), craftFolder("lnk/sub/"), {"lnk/sub/evil.txt", "x"}},
            {"out/lnk"},
            2},
        EscapeCase{"LinkThroughLink",
                   {craftLink("lnk", "../outside"), craftLink("lnk/second", "/tmp")},
                   {"out/lnk"},
                   1},
        EscapeCase{"FileReplacesALink",
                   {craftLink("lnk", "../outside/victim.txt"), {"lnk", "plain file"}},
                   {"out/lnk"},
                   0}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

// The list in EscapeTest shows "out/lnk" whether it is a link or a file. Here the victim exists
// already, so its content and the type of lnk tell the two apart.
TEST_F(ReadTest, AFileReplacingALinkDoesNotWriteThroughIt) {
    tmp.write("outside/victim.txt", "untouched");
    craft({craftLink("lnk", "../outside/victim.txt"), {"lnk", "plain file"}});
    extractAll();
    EXPECT_EQ(readFile(tmp / "outside/victim.txt"), "untouched");
    EXPECT_FALSE(fs::is_symlink(tmp / "out/lnk"));
    EXPECT_EQ(readFile(tmp / "out/lnk"), "plain file");
}

TEST_F(ReadTest, OnExtractFileFolderIsTheLimitToo) {
    craft({{"a/../../escape.txt", "x"}, {"fine.txt", "y"}});
    // The handler turns each name into an absolute path. The first becomes
    // tmp/chosen/a/../../escape.txt, which is tmp/escape.txt, one level above the chosen folder.
    const std::string folder = (tmp / "chosen").string();
    reader.OnExtractFile = [&](TZipBaseArchiver&, std::string& name, std::uint32_t&,
                               const std::string&) { name = folder + "/" + name; };
    extractAll();
    EXPECT_EQ(filesBelow(tmp / "chosen"), std::vector<std::string>{"fine.txt"});
    EXPECT_FALSE(fs::exists(tmp / "escape.txt"));
    ASSERT_EQ(failures.size(), 1u);
}

// The run keeps the folder it writes into open from entry to entry; a folder removed, or
// put behind a link, between two of its entries is looked up again.
TEST_F(ReadTest, AFolderChangedBetweenItsEntriesIsLookedUpAgain) {
    craft({{"a/1.txt", "one"}, {"a/2.txt", "two"}, {"b/1.txt", "three"}, {"b/2.txt", "four"}});
    tmp.mkdir("outside");
    reader.OnExtractFile = [&](TZipBaseArchiver&, std::string& name, std::uint32_t&,
                               const std::string&) {
        // The handler runs before its entry is written, so out/a disappears after a/1.txt went
        // into it and has to be made again for a/2.txt.
        if (name == "a/2.txt")
            fs::remove_all(tmp / "out/a");
        if (name == "b/2.txt") {
            // Renamed rather than removed: a run that went on writing into the folder it had open
            // would put 2.txt into tmp/moved, and one that followed the new link would put it into
            // tmp/outside. Both places are checked below.
            fs::rename(tmp / "out/b", tmp / "moved");
            fs::create_directory_symlink("../outside", tmp / "out/b");
        }
    };
    extractAll();
    EXPECT_EQ(readFile(tmp / "out/a/2.txt"), "two");
    EXPECT_EQ(filesBelow(tmp / "outside"), std::vector<std::string>{});
    EXPECT_EQ(filesBelow(tmp / "moved"), std::vector<std::string>{"1.txt"});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].name, "b/2.txt");
    EXPECT_EQ(failures[0].nativeError, 66);
}

// Linux gives ru_maxrss in KiB. The peak never falls, so the difference of two readings is the
// growth beyond the highest point reached before the first.
long peakResidentKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(ReadTest, AHugeClaimedSizeNeitherGrowsMemoryNorVerifies) {
    CraftEntry stored{"stored.bin", std::string(1000, 's')};
    // 16 bytes short of 4 GiB, while the real data is 1000 bytes. Reserving memory by the claim
    // would go far past the 32 MiB allowed below.
    stored.claimedSize = 0xFFFFFFF0;
    CraftEntry deflated{"deflated.bin", std::string(100000, 'd'), true};
    deflated.claimedSize = 0xFFFFFFF0;
    CraftEntry link = craftLink("link", "target");
    link.claimedSize = 0xFFFFFFF0;
    craft({stored, deflated, link});
    const long before = peakResidentKib();
    testAll();
    extractAll();
    EXPECT_LT(peakResidentKib() - before, 32 * 1024);
    // Three entries fail once in testAll and once in extractAll; the last of the six, index 5, is
    // the link being extracted.
    EXPECT_EQ(failures.size(), 6u);
    // The link's extraction says that no link holds such a target.
    for (std::size_t i = 0; i < failures.size(); ++i)
        EXPECT_EQ(failures[i].nativeError, i == 5 ? 81 : 8) << failures[i].name;
    EXPECT_TRUE(!fs::exists(tmp / "out") || fs::is_empty(tmp / "out"));
}

TEST_F(ReadTest, AnEntryInflatingPastItsClaimStopsThere) {
    // 20 MiB of zeros deflate to very little, and the entry claims only 1000 bytes.
    CraftEntry bomb{"bomb.bin", std::string(20 << 20, '\0'), true};
    bomb.claimedSize = 1000;
    craft({bomb});
    // Keeps the output of an entry that fails its checks, so that its length can be measured.
    reader.ExtractCorruptedFiles = true;
    extractAll();
    EXPECT_EQ(fs::file_size(tmp / "out/bomb.bin"), 1000u);
}

} // namespace
} // namespace vst::test
