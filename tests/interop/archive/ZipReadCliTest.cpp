/*
 * Runs the command-line programs as child processes and checks their exit status and the text they
 * print. The fixture writes a small tree and backup() packs it, so the extract, list and password
 * tests start from an archive the program made itself; the table-driven tests start mostly from
 * prepared fixture archives instead. In the cases here, 0 means the command did its work, 1 that
 * an archive, entry or password failed, and 2 that the arguments were not understood.
 */
#include "Process.h"
#include "TempDir.h"
#include "ZipTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

class ZipReadCliTest : public ::testing::Test {
protected:
    // Later tests rely on these exact values: mode 0640 is set by hand so that a restored default
    // mode would show, and the link target has 9 characters, the size the JSON list gives for it.
    // The password file ends in a newline that is not part of the password.
    void SetUp() override {
        tmp.write("docs/a.txt", "alpha");
        tmp.write("docs/sub/c.txt", "gamma");
        ::chmod((tmp / "docs/a.txt").c_str(), 0640);
        fs::create_symlink("sub/c.txt", tmp / "docs/link");
        tmp.write("pw", "s3cret\n");
    }

    // A backup of tmp/docs, names stored as absolute paths without the leading "/".
    std::string backup(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"create", archive()};
        // Extra options go between the archive and the source folder, as in: create out.zip -p
        // s3cret tmp/docs.
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((tmp / "docs").string());
        const ProcessResult r = vstZip(args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return archive();
    }

    std::string archive() const { return (tmp / "out.zip").string(); }

    TempDir tmp;
};

TEST_F(ZipReadCliTest, ExtractRestoresABackupBelowTheFolder) {
    backup();
    const ProcessResult r = vstZip({"extract", archive(), "-d", (tmp / "restore").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // relative_path() drops the root, so a test folder /tmp/ab is restored to restore/tmp/ab/docs.
    const fs::path restored = tmp / "restore" / tmp.path().relative_path() / "docs";
    EXPECT_EQ(readFile(restored / "a.txt"), "alpha");
    EXPECT_EQ(readFile(restored / "sub/c.txt"), "gamma");
    EXPECT_EQ(fs::status(restored / "a.txt").permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(fs::read_symlink(restored / "link"), "sub/c.txt");
}

TEST_F(ZipReadCliTest, ListAsJsonDescribesEveryEntry) {
    backup();
    const ProcessResult r = vstZip({"list", "--json", archive()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The stored names hold the random temporary path, so the script keeps only what follows the
    // last "/docs/" and prints name:size:mode:flags. The two flag digits are link and folder:
    // "link:9:0777:10" is a link and "sub/:0:0755:01" a folder.
    const ProcessResult parsed = runProcess(
        "python3",
        {"-c",
         "import json, sys\n"
         "rows = json.loads(sys.argv[1])\n"
         "print(' '.join(f\"{r['name'].rsplit('/docs/', 1)[-1] or 'docs/'}:{r['size']}:{r['mode']}:"
         "{int(r['link'])}{int(r['folder'])}\" for r in rows))",
         r.output});
    // SetUp sets only the 0640; 0644 and 0755 are what a umask of 022 leaves for a new file and a
    // new folder.
    EXPECT_EQ(parsed.output, "a.txt:5:0640:00 link:9:0777:10 sub/:0:0755:01 sub/c.txt:5:0644:00\n");
}

TEST_F(ZipReadCliTest, PasswordsComeFromTheCommandLineOrAFile) {
    backup({"-p", "s3cret"});
    EXPECT_EQ(vstZip({"test", archive(), "-p", "s3cret"}).exitCode, 0);
    EXPECT_EQ(vstZip({"test", archive(), "--password-file", (tmp / "pw").string()}).exitCode, 0);
    // A wrong password is expected in two messages, one that goes on to name the file and one that
    // follows other text. The leading ". " in the second search keeps the start of the first
    // message from satisfying it.
    const ProcessResult wrong = vstZip({"test", archive(), "-p", "wrong"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.output.find("Wrong password. File: "), std::string::npos) << wrong.output;
    EXPECT_NE(wrong.output.find(". Wrong password."), std::string::npos) << wrong.output;
    const ProcessResult none = vstZip({"extract", archive(), "-d", (tmp / "x").string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.output.find("encrypted; give the password"), std::string::npos) << none.output;
}

// One command line and its expected outcome. An argument starting with "T:" is a path in the
// test's own temporary folder; says has to occur somewhere in the output, not match all of it.
struct ExitCase {
    std::vector<std::string> args; // "F:" marks a fixture
    int exitCode;
    const char* says;
};

// Deriving from the fixture gives each case a fresh temporary folder, so several cases can write
// T:r.zip or T:x without meeting each other's files.
class ZipReadCliExitTest : public ZipReadCliTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ZipReadCliExitTest, ExitStatusAndMessage) {
    std::vector<std::string> args;
    // "F:crc-flipped.zip" becomes that file in fixturesDir() and "T:r.zip" becomes tmp/r.zip; an
    // argument without a prefix, such as "--threads", is passed on unchanged.
    for (const std::string& a : GetParam().args)
        args.push_back(a.starts_with("F:")   ? (fixturesDir() / a.substr(2)).string()
                       : a.starts_with("T:") ? (tmp / a.substr(2)).string()
                                             : a);
    const ProcessResult r = vstZip(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.output;
    EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
}

// One fixture can end differently under different commands: no-end-record.zip fails test with 1,
// while check and list exit with 0, list adding a warning. The --threads rows expect the same
// message for the damaged entry as the rows without it, and a thread count that is not a number is
// refused like one that is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipReadCliExitTest,
    ::testing::Values(
        ExitCase{{"test", "F:archive-in-stored-archive.zip"},
                 0,
                 "archive-in-stored-archive.zip. Operation: testing. Result: success."},
        ExitCase{{"test", "F:no-end-record.zip"},
                 1,
                 "no-end-record.zip. Message: The archive's directory is damaged; repair can "
                 "rebuild it"},
        ExitCase{{"test", "F:count-too-low.zip"},
                 1,
                 "count-too-low.zip. Operation: testing. Result: error."},
        ExitCase{
            {"test", "F:aes-entry.zip"}, 1, "secret.txt. Message: Unknown kind of AES encryption"},
        ExitCase{
            {"test", "F:bzip2-entry.zip"}, 1, "compression method 12 (bzip2) is not supported"},
        ExitCase{{"repair", "F:bzip2-entry.zip", "T:r.zip"},
                 0,
                 "Operation: repairing. Result: success."},
        ExitCase{{"check", "F:no-end-record.zip"}, 0, "reads as an archive"},
        ExitCase{{"list", "F:no-end-record.zip"}, 0, "warning: The archive's directory is damaged"},
        ExitCase{{"test", "T:missing.zip"}, 1, "missing.zip: the file does not exist"},
        ExitCase{{"test", "F:../fuzz/corpus/encrypted.zip", "-p", "wrong"},
                 1,
                 "encrypted.zip. Wrong password."},
        ExitCase{{"test", "F:../fuzz/corpus/encrypted.zip"}, 1, "a password is needed"},
        ExitCase{
            {"test", "F:crc-flipped.zip"}, 1, "docs/b.txt. Message: Invalid size or check sum"},
        ExitCase{{"test", "F:random-bytes.bin"},
                 1,
                 "random-bytes.bin. Operation: testing. Result: bad format."},
        ExitCase{{"check", "F:cut-in-last-entry.zip"},
                 1,
                 "docs/c.txt: The archive ends inside this entry"},
        ExitCase{{"check", "F:random-bytes.bin"}, 1, "bad format"},
        ExitCase{{"repair", "F:cut-in-last-entry.zip", "T:r.zip"},
                 1,
                 "docs/c.txt. Message: Partly recovered"},
        ExitCase{
            {"repair", "F:random-bytes.bin", "T:r.zip"}, 1, "Operation: repairing. Result: error."},
        ExitCase{{"extract", "F:crc-flipped.zip", "-d", "T:x"}, 1, "docs/b.txt: Invalid size"},
        ExitCase{{"list", "T:missing.zip"}, 1, "missing.zip: the file does not exist"},
        ExitCase{{"list"}, 2, "give one ARCHIVE"},
        ExitCase{{"test", "--bogus", "F:no-end-record.zip"}, 2, "unknown option --bogus"},
        ExitCase{{"repair", "F:no-end-record.zip"}, 2, "give SOURCE and TARGET"},
        ExitCase{{"extract", "--help"}, 0, "-d DIR"},
        ExitCase{{"test", "--threads", "8", "F:crc-flipped.zip"},
                 1,
                 "docs/b.txt. Message: Invalid size or check sum"},
        ExitCase{{"extract", "F:crc-flipped.zip", "--threads", "2", "-d", "T:x"},
                 1,
                 "docs/b.txt: Invalid size"},
        ExitCase{{"test", "--threads", "many", "F:crc-flipped.zip"},
                 2,
                 "the number of threads must be 0 to 256"},
        ExitCase{{"extract", "F:crc-flipped.zip", "--threads"},
                 2,
                 "the number of threads must be 0 to 256"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) {
        // Names count from Case0 in table order, so a row inserted in the middle renames all cases
        // after it.
        return "Case" + std::to_string(info.index);
    });

struct RestoreCase {
    const char* archive; // "F:" a fixture, "T:" in the test's folder
    int exitCode;
    const char* says;
};

class RestoreCliTest : public ZipReadCliTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreCliTest, ReportsTheArchivesResult) {
    // The smallest valid archive: the 4-byte end record signature and 18 zero bytes, 22 in all,
    // giving no entries, no directory and no comment. The length 4 is passed explicitly, and the
    // file is written for every case, used or not.
    tmp.write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    const std::string a = GetParam().archive;
    // Whatever does not start with "F:" is taken as "T:" and loses its first two characters, so
    // each archive in the table needs one of the two prefixes.
    const std::string archive =
        a.starts_with("F:") ? (fixturesDir() / a.substr(2)).string() : (tmp / a.substr(2)).string();
    const ProcessResult r =
        runProcess(binPath("vst-cli").string(), {"restore", archive, "--to", (tmp / "x").string(),
                                                 "--home", (tmp / "home").string()});
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.output;
    EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
}

// missing.zip is listed twice because a case checks one text: together the two rows require both
// the reason and the closing result line.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreCliTest,
    ::testing::Values(
        RestoreCase{"T:empty.zip", 0, "empty.zip. Operation: extracting. Result: success."},
        RestoreCase{"F:random-bytes.bin", 1,
                    "random-bytes.bin. Operation: extracting. Result: bad format."},
        RestoreCase{"T:missing.zip", 1, "missing.zip: the file does not exist"},
        RestoreCase{"T:missing.zip", 1, "missing.zip. Operation: extracting. Result: bad format."}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) {
        return "Case" + std::to_string(info.index);
    });

// a.zip is not created here, yet the expected status is 2 and not the 1 of a missing archive: the
// bad option has to be what stops the command.
TEST_F(ZipReadCliTest, ARestoreArgumentThatIsNotUnderstoodIsNamed) {
    const ProcessResult r =
        runProcess(binPath("vst-cli").string(), {"restore", "a.zip", "--bogus"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("unknown option --bogus"), std::string::npos) << r.output;
}

TEST_F(ZipReadCliTest, RepairInPlaceKeepsTheCutEntryVisiblyDamaged) {
    // Source and target of the repair are the same path, so it works on a copy and the shared
    // fixture stays as it is.
    fs::copy_file(fixturesDir() / "cut-in-last-entry.zip", tmp / "damaged.zip");
    const std::string damaged = (tmp / "damaged.zip").string();
    const ProcessResult r = vstZip({"repair", damaged, damaged});
    // The cut entry keeps what could be read under its own CRC-32: every tester fails it.
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("File: docs/c.txt. Message: Partly recovered"), std::string::npos);
    const ProcessResult unzip = unzipTest(damaged);
    // The entry that fails must be named, and the absence of docs/a.txt shows that unzip had
    // nothing to say about an intact one.
    EXPECT_NE(unzip.output.find("docs/c.txt"), std::string::npos) << unzip.output;
    EXPECT_EQ(unzip.output.find("docs/a.txt"), std::string::npos) << unzip.output;
    EXPECT_NE(sevenZipTest(damaged).exitCode, 0);
    EXPECT_NE(pythonZipTest(damaged).exitCode, 0);
}

} // namespace
} // namespace vst::test
