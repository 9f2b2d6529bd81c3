/*
 * Checks that archives written by TZipArchiver are readable by other tools and keep what the file
 * system knows about the tree. One fixture packs a varied tree at several levels, with and without
 * a password, then has unzip, 7-Zip and Python test it and compares what unzip extracts with the
 * source. The other sets known modification times before packing and compares them after
 * extraction by the archiver itself, 7-Zip and unzip. Both work in a temporary folder, with the
 * archive kept outside the packed src tree.
 */
#include "TempDir.h"
#include "ZipArchiver.h"
#include "ZipTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <filesystem>
#include <random>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

struct ToolCase {
    int level;
    const char* password;
};

// A tree with what a backup meets: text, incompressible data, a file of several chunks,
// an empty file, an empty folder, a link, unusual modes and non-ASCII names.
class ToolsInteropTest : public ::testing::TestWithParam<ToolCase> {
protected:
    void SetUp() override {
        std::string text;
        // The largest product, 199999 * 7919 = 1,583,792,081, still fits an int. The numbers run
        // 0, 919, 838 and repeat after 1000 rows, so the text compresses well.
        for (int i = 0; i < 200000; ++i)
            text += "row " + std::to_string(i * 7919 % 1000) + ";\n";
        tmp.write("src/big.txt", text);
        std::mt19937 gen(1);
        std::string noise(300000, '\0');
        for (char& c : noise)
            c = static_cast<char>(gen());
        tmp.write("src/noise.bin", noise);
        tmp.write("src/empty.txt", "");
        tmp.write("src/Grüße/日本語.txt", "unicode");
        // The mode is set by chmod because the umask does not cut it: the file really has 0754,
        // which the permission check after extraction relies on.
        tmp.write("src/script.sh", "#!/bin/sh\n");
        ::chmod((tmp / "src/script.sh").c_str(), 0754);
        tmp.mkdir("src/empty-folder");
        // The target is relative to the link's own folder, so the link also resolves in an
        // extracted copy.
        fs::create_symlink("big.txt", tmp / "src/link-to-big");
    }

    void pack() {
        TZipArchiver zip;
        zip.Zip64Mode = zmAuto;
        zip.FileName = archive().string();
        zip.BaseDir = (tmp / "src").string();
        zip.FileMasks = {"*.*"};
        zip.SetCompressionMode(GetParam().level);
        zip.Password = GetParam().password;
        zip.Open(ZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
    }

    fs::path archive() const { return tmp / "out.zip"; }

    TempDir tmp;
};

TEST_P(ToolsInteropTest, OtherToolsTestTheArchive) {
    pack();
    const std::string password = GetParam().password;
    // The braced list runs the three tools before the first check, and EXPECT goes on after a
    // failure, so one bad result does not hide the others.
    for (const ProcessResult& r :
         {unzipTest(archive(), password), sevenZipTest(archive(), password),
          pythonZipTest(archive(), password)})
        EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_P(ToolsInteropTest, UnzipRestoresTheTreeExactly) {
    pack();
    const fs::path out = tmp / "out";
    const ProcessResult r = unzipExtract(archive(), out, GetParam().password);
    // Fatal, because the comparisons below mean nothing without an extracted tree.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* file :
         {"big.txt", "noise.bin", "empty.txt", "Grüße/日本語.txt", "script.sh"}) {
        EXPECT_EQ(readFile(out / file), readFile(tmp / "src" / file)) << file;
        EXPECT_EQ(fs::status(out / file).permissions(),
                  fs::status(tmp / "src" / file).permissions())
            << file;
    }
    EXPECT_TRUE(fs::is_directory(out / "empty-folder"));
    // is_symlink looks at the link itself, not its target. It must hold before the next line,
    // since read_symlink throws on anything that is not a link.
    ASSERT_TRUE(fs::is_symlink(out / "link-to-big"));
    EXPECT_EQ(fs::read_symlink(out / "link-to-big"), "big.txt");
}

INSTANTIATE_TEST_SUITE_P(LevelsAndPasswords, ToolsInteropTest,
                         ::testing::Values(ToolCase{0, ""}, ToolCase{1, ""}, ToolCase{6, ""},
                                           ToolCase{9, ""}, ToolCase{0, "secret"},
                                           ToolCase{1, "secret"}, ToolCase{6, "secret"},
                                           ToolCase{9, "secret"}),
                         [](const ::testing::TestParamInfo<ToolCase>& info) {
                             // An empty password has the terminator as its first character and
                             // gives "Plain", so {6, ""} becomes Level6Plain and {6, "secret"}
                             // Level6Encrypted. The password must not be null.
                             return "Level" + std::to_string(info.param.level) +
                                    (*info.param.password ? "Encrypted" : "Plain");
                         });

// Times to the nanosecond on disk, before 1980 (which the DOS time cannot hold) and
// after; two folders whose own times only their entries' time fields carry.
class EntryTimesTest : public ::testing::Test {
protected:
    struct Stamp {
        const char* path;
        timespec time;
    };
    // 978310861 is odd, and DOS time counts in steps of two seconds, so that folder's exact second
    // cannot come from the DOS field.
    const Stamp stamps[4] = {{"a.txt", {170848800, 123456789}}, // 1975-06-01
                             {"sub/deep/b.txt", {1580702706, 987654321}},
                             {"sub/deep", {978310861, 500000000}},
                             {"sub", {1012615322, 250000000}}};

    void SetUp() override {
        tmp.write("src/a.txt", "alpha");
        tmp.write("src/sub/deep/b.txt", "beta");
        // The times are set after the files are written, because creating an entry changes its
        // folder's modification time. Setting a time does not touch the parent, so the order
        // within stamps does not matter.
        for (const Stamp& s : stamps) {
            const timespec times[2] = {s.time, s.time};
            // A failure here is fatal in SetUp, so gtest skips the test body.
            ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / "src" / s.path).c_str(), times, 0), 0);
        }
        TZipArchiver zip;
        zip.FileName = archive().string();
        zip.BaseDir = (tmp / "src").string();
        zip.FileMasks = {"*.*"};
        zip.Open(ZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
    }

    static timespec modifiedAt(const fs::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        // If stat fails, the zeroed struct yields second 0, which matches none of the stamps, so a
        // missing file shows up as a wrong time.
        return st.st_mtim;
    }

    fs::path archive() const { return tmp / "out.zip"; }

    TempDir tmp;
};

TEST_F(EntryTimesTest, FilesAndFoldersComeBackWithTheirOwnTimes) {
    TZipArchiver zip;
    zip.FileName = archive().string();
    // Each extractor gets its own folder, so none can pass on files another one restored.
    zip.BaseDir = (tmp / "ours").string();
    zip.Open(ZipOpenMode::ReadOnly);
    zip.ExtractMatching("*.*", 0xFFFFFFFF);
    zip.Close();
    ASSERT_EQ(sevenZipExtract(archive(), tmp / "7z").exitCode, 0);
    ASSERT_EQ(unzipExtract(archive(), tmp / "unzip").exitCode, 0);
    for (const Stamp& s : stamps) {
        SCOPED_TRACE(s.path);
        // The NTFS field keeps 100 ns; the extended timestamp, which unzip reads, seconds.
        const timespec ours = modifiedAt(tmp / "ours" / s.path);
        EXPECT_EQ(ours.tv_sec, s.time.tv_sec);
        // Integer division drops what is below 100 ns: 123456789 becomes 123456700, while
        // 500000000 stays as it is.
        EXPECT_EQ(ours.tv_nsec, s.time.tv_nsec / 100 * 100);
        EXPECT_EQ(modifiedAt(tmp / "7z" / s.path).tv_sec, s.time.tv_sec);
        EXPECT_EQ(modifiedAt(tmp / "unzip" / s.path).tv_sec, s.time.tv_sec);
    }
    for (const ProcessResult& r :
         {unzipTest(archive()), sevenZipTest(archive()), pythonZipTest(archive())})
        EXPECT_EQ(r.exitCode, 0) << r.output;
}

} // namespace
} // namespace vst::test
