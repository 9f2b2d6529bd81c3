/*
 * Edits small ini files in a temporary folder and compares the result byte for byte or through a
 * second reader. Lookups ignore case and outer spaces, while comments, blank lines and the order
 * of entries survive an edit. Changes reach the disk through Save(), which either replaces the
 * whole file or leaves the old one as it was.
 */
#include "IniFile.h"
#include "AtomicFile.h"
#include "FaultInjection.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace vst {
namespace {

using test::readFile;

TEST(IniFile, ReadsCaseInsensitivelyTrimmedAndInOrder) {
    test::TempDir dir;
    // Mixes "\r\n" and "\n" endings on purpose; both must be read.
    const auto file =
        dir.write("a.ini", "; comment\n[Sys]\r\n  Zeta = 1 \nalpha=  two words  \nnovalue=\n"
                           "[other]\nzeta=9\n");
    const IniFile ini(file);
    EXPECT_EQ(ini.ReadString("SYS", "ZETA"), "1");
    EXPECT_EQ(ini.ReadString("sys", " alpha "), "two words");
    // A key that is present with an empty value reads as empty; the fallback is for missing keys.
    EXPECT_EQ(ini.ReadString("sys", "novalue", "x"), "");
    EXPECT_EQ(ini.ReadString("sys", "missing", "fallback"), "fallback");
    EXPECT_EQ(ini.Keys("sys"), (std::vector<std::string>{"Zeta", "alpha", "novalue"}));
    EXPECT_EQ(ini.ReadString("Other", "zeta"), "9");
}

TEST(IniFile, NumbersThatAreNotNumbersReadAsTheFallback) {
    test::TempDir dir;
    const IniFile ini(dir.write("a.ini", "[s]\na=42\nb=-7\nc=12abc\nd=\ne= +3 \n"));
    EXPECT_EQ(ini.ReadInt("s", "a", 0), 42);
    EXPECT_EQ(ini.ReadInt("s", "b", 0), -7);
    // There is no partial reading: "12abc" gives the fallback 5, not 12. A plus sign and outer
    // spaces are accepted, so " +3 " gives 3.
    EXPECT_EQ(ini.ReadInt("s", "c", 5), 5);
    EXPECT_EQ(ini.ReadInt("s", "d", 5), 5);
    EXPECT_EQ(ini.ReadInt("s", "e", 5), 3);
    EXPECT_EQ(ini.ReadInt("s", "missing", 5), 5);
}

TEST(IniFile, WritesInPlaceAppendsAtSectionEndAndKeepsTheRest) {
    test::TempDir dir;
    const auto file = dir.write("a.ini", "; keep me\n[one]\na=1\nb=2\n\n[two]\nc=3\n");
    IniFile ini(file);
    ini.WriteString("ONE", "B", "20");  // in place, original key spelling replaced by ours
    ini.WriteString("one", "new", "x"); // end of [one], before the blank line
    ini.WriteString("three", "d", "4"); // new section at the end
    ini.Save();
    // A blank line is put in front of the new section.
    EXPECT_EQ(readFile(file), "; keep me\n[one]\na=1\nB=20\nnew=x\n\n[two]\nc=3\n\n[three]\nd=4\n");
}

TEST(IniFile, LineBreaksInAValueNeverStartNewLines) {
    test::TempDir dir;
    IniFile ini(dir / "a.ini");
    ini.WriteString("s", "note", "one\r\n[evil]\ntwo");
    ini.Save();
    const IniFile read(dir / "a.ini");
    EXPECT_FALSE(read.HasSection("evil"));
    // Each break character becomes one space, so "\r\n" leaves two spaces and "\n" leaves one.
    EXPECT_EQ(read.ReadString("s", "note"), "one  [evil] two");
}

TEST(IniFile, DeletesKeysAndErasesSections) {
    test::TempDir dir;
    const auto file = dir.write("a.ini", "[one]\na=1\nb=2\n[two]\nc=3\n");
    IniFile ini(file);
    ini.DeleteKey("one", "A");
    ini.EraseSection("TWO");
    ini.Save();
    // Erasing a section removes its header together with its keys.
    EXPECT_EQ(readFile(file), "[one]\nb=2\n");
    EXPECT_FALSE(IniFile(file).HasSection("two"));
}

TEST(IniFile, MissingFileReadsEmptyAndSaveCreatesIt) {
    test::TempDir dir;
    IniFile ini(dir / "new.ini");
    // A missing file is no error when opening; it reads as having no sections.
    EXPECT_TRUE(ini.Sections().empty());
    ini.WriteInt("s", "n", 5);
    ini.Save();
    EXPECT_EQ(readFile(dir / "new.ini"), "[s]\nn=5\n");
}

TEST(IniFile, SaveReplacesAtomicallyAndKeepsTheMode) {
    test::TempDir dir;
    const auto file = dir.write("a.ini", "[s]\na=1\n");
    ::chmod(file.c_str(), 0600);
    IniFile ini(file);
    ini.WriteString("s", "a", "2");
    ini.Save();
    // The word struct is needed because a function has the same name as the type.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits. A file put in place of the old one would otherwise get
    // its mode from the umask, often 0644.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the file itself is left in the folder: no temporary files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(IniFile, FailedSaveLeavesTheOldFileWhole) {
    test::TempDir dir;
    const auto file = dir.write("a.ini", "[s]\na=old\n");
    IniFile ini(file);
    // Makes the new content far larger than the 64 bytes allowed below, so the write cannot
    // finish.
    ini.WriteString("s", "a", std::string(4096, 'x'));
    {
        // The limit ends with this block, before the checks, so later writes of the test process
        // are not cut off.
        const test::FileSizeLimit limit(64); // the write fails part way, even for root
        EXPECT_THROW(ini.Save(), FileWriteError);
    }
    EXPECT_EQ(readFile(file), "[s]\na=old\n");
    // The half-written temporary file must be gone as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
} // namespace vst
