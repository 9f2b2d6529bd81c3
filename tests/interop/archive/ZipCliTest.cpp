/*
 * Runs vst-cli's zip commands as a user would and judges the archives with unzip and Python's
 * zipfile. SetUp lays out a small docs tree, create packs it, and namesBelowTmp turns the stored
 * paths into short names that can be compared with a fixed list. The exit status is part of what
 * is checked: 0 for success, 1 when a file had to be skipped, 2 for a bad command line.
 */
#include "Process.h"
#include "TempDir.h"
#include "ZipInspect.h"
#include "ZipTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

class ZipCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.write("docs/a.txt", "alpha");
        tmp.write("docs/sub/b.tmp", "temporary");
        tmp.write("docs/sub/c.txt", "gamma");
    }

    // The stored names with the temporary folder's own path (without "/") cut off.
    std::vector<std::string> namesBelowTmp(const fs::path& archive) {
        // Stored names have no leading slash, so /tmp/x becomes the prefix tmp/x/.
        const std::string prefix = tmp.path().string().substr(1) + "/";
        std::vector<std::string> names;
        // A name outside the folder is kept with a ! in front, so it breaks the comparison instead
        // of vanishing.
        for (const ZipInfoRow& row : pythonZipList(archive))
            names.push_back(row.name.starts_with(prefix) ? row.name.substr(prefix.size())
                                                         : "!" + row.name);
        return names;
    }

    std::string archive() const { return (tmp / "out.zip").string(); }

    TempDir tmp;
};

TEST_F(ZipCliTest, CreateStoresNamesAsABackupDoes) {
    const ProcessResult r =
        vstZip({"create", archive(), "-l", "9", "-x", "*.tmp", (tmp / "docs").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The order counts here. docs/sub/ has an entry of its own, docs/ has none, and b.tmp is left
    // out by the pattern.
    EXPECT_EQ(namesBelowTmp(archive()),
              (std::vector<std::string>{"docs/a.txt", "docs/sub/", "docs/sub/c.txt"}));
    EXPECT_EQ(unzipTest(archive()).exitCode, 0);
}

// Names that differ only in case are separate files: every one is stored, and the
// archive passes unzip -t and Python's CRC test with all of them.
TEST_F(ZipCliTest, CreateKeepsNamesThatDifferOnlyInCase) {
    tmp.write("docs/A.txt", "ALPHA");
    tmp.write("docs/Sub/c.txt", "other gamma");
    const ProcessResult r = vstZip({"create", archive(), "-x", "*.tmp", (tmp / "docs").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> names = namesBelowTmp(archive());
    // Only the set of names matters here; byte order puts capitals before small letters, hence
    // docs/A.txt first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"docs/A.txt", "docs/Sub/", "docs/Sub/c.txt",
                                               "docs/a.txt", "docs/sub/", "docs/sub/c.txt"}));
    const ProcessResult unzip = unzipTest(archive());
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    const ProcessResult python = pythonZipTest(archive());
    EXPECT_EQ(python.exitCode, 0) << python.output;
    // Extracting shows that neither of two such names took the other's content.
    const ProcessResult restored = unzipExtract(archive(), tmp / "restore");
    ASSERT_EQ(restored.exitCode, 0) << restored.output;
    const fs::path back = tmp / "restore" / tmp.path().relative_path() / "docs";
    EXPECT_EQ(readFile(back / "A.txt"), "ALPHA");
    EXPECT_EQ(readFile(back / "a.txt"), "alpha");
    EXPECT_EQ(readFile(back / "Sub/c.txt"), "other gamma");
    EXPECT_EQ(readFile(back / "sub/c.txt"), "gamma");
}

TEST_F(ZipCliTest, SeveralPathsAndAPasswordFile) {
    // The line break at the end of the file must not become part of the password: unzip opens the
    // archive with s3cret alone.
    tmp.write("pw", "s3cret\n");
    const ProcessResult r = vstZip({"create", archive(), "--password-file", (tmp / "pw").string(),
                                    (tmp / "docs/a.txt").string(), (tmp / "docs/sub").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(
        namesBelowTmp(archive()),
        (std::vector<std::string>{"docs/a.txt", "docs/sub/", "docs/sub/b.tmp", "docs/sub/c.txt"}));
    EXPECT_EQ(unzipTest(archive(), "s3cret").exitCode, 0);
    EXPECT_NE(unzipTest(archive(), "wrong").exitCode, 0);
}

TEST_F(ZipCliTest, BadArgumentsGiveUsageAndStatus2) {
    // In order: no archive name, nothing to pack, a level out of range, an unknown option, two
    // sources for the password, an unknown command.
    const std::vector<std::vector<std::string>> cases = {
        {"create"},
        {"create", "x.zip"},
        {"create", "x.zip", "-l", "12", "docs"},
        {"create", "x.zip", "--bogus", "docs"},
        {"create", "x.zip", "-p", "a", "--password-file", "f", "docs"},
        {"frobnicate"},
    };
    for (const auto& args : cases) {
        const ProcessResult r = vstZip(args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_NE(r.output.find("Usage"), std::string::npos) << r.output;
    }
    EXPECT_EQ(vstZip({"--help"}).exitCode, 0);
    EXPECT_EQ(vstZip({"create", "--help"}).exitCode, 0);
}

// Root reads every file, so the unreadable file test runs the tool as nobody then.
TEST_F(ZipCliTest, AnUnreadableFileIsSkippedWithStatus1) {
    ::chmod((tmp / "docs/sub/c.txt").c_str(), 0);
    // Holds the program first and its arguments after it, because the root branch hands the whole
    // line to setpriv.
    std::vector<std::string> command = {binPath("vst-cli").string(), "zip", "create", archive(),
                                        (tmp / "docs").string()};
    std::string program = command.front();
    if (::geteuid() == 0) {
        // The other user must pass through the folders and write the archive there. Only folders
        // are opened up, so c.txt keeps mode 0.
        for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::all);
        fs::permissions(tmp.path(), fs::perms::all);
        command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
        program = "setpriv";
    } else {
        // runProcess takes the program apart from its arguments.
        command.erase(command.begin());
    }
    const ProcessResult r = runProcess(program, command);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("c.txt"), std::string::npos) << r.output;
    // The archive is still written, with all but the unreadable file.
    EXPECT_EQ(namesBelowTmp(archive()),
              (std::vector<std::string>{"docs/a.txt", "docs/sub/", "docs/sub/b.tmp"}));
}

} // namespace
} // namespace vst::test
