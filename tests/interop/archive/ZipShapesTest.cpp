// Archives of shapes other tools write or meet, read by vst-cli beside unzip -t and 7z t;
// the fixtures come from tests/fixtures/make_shape_fixtures.py.

#include "Process.h"
#include "TempDir.h"
#include "ZipCraft.h"
#include "ZipTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

// The stored names as zip list --json gives them, one a line.
std::string listedNames(const fs::path& archive) {
    const ProcessResult list = vstZip({"list", "--json", archive.string()});
    const ProcessResult names =
        runProcess("python3", {"-c",
                               "import json, sys\n"
                               "print('\\n'.join(r['name'] for r in json.loads(sys.argv[1])))",
                               list.output});
    return names.output;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Valid archives that the reader once called damaged. unzipSays and sevenZipSays are the
// exit codes of unzip -t and 7z t on the same file, with what they print.
struct ReadableShape {
    const char* title;
    const char* fixture;
    const char* names; // as zip list gives them, one a line
    int unzipSays;
    int sevenZipSays;
};

class ReadableShapes : public ::testing::TestWithParam<ReadableShape> {};

TEST_P(ReadableShapes, TestAndListWithoutCallingTheDirectoryDamaged) {
    const ReadableShape& c = GetParam();
    const fs::path archive = fixturesDir() / c.fixture;
    const ProcessResult test = vstZip({"test", archive.string()});
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_EQ(test.output.find("damaged"), std::string::npos) << test.output;
    const ProcessResult list = vstZip({"list", archive.string()});
    EXPECT_EQ(list.output.find("damaged"), std::string::npos) << list.output;
    EXPECT_EQ(listedNames(archive), c.names);
    EXPECT_EQ(unzipTest(archive).exitCode, c.unzipSays);
    EXPECT_EQ(sevenZipTest(archive).exitCode, c.sevenZipSays);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReadableShapes,
    ::testing::Values(
        // unzip: "extra bytes at beginning or within zipfile", entries OK, exit 1 (a warning);
        // 7z: "Cannot open the file as [zip] archive".
        ReadableShape{"PrefixAndTrailingBytes", "prefix-and-trailing-bytes.zip",
                      "docs/a.txt\ndocs/b.txt\n", 1, 2},
        // unzip takes the inner archive's end record and tests inner.txt (with a warning);
        // 7z, like us, reads the outer archive's own two entries.
        ReadableShape{"ArchiveInTheComment", "archive-in-comment.zip", "docs/a.txt\ndocs/b.txt\n",
                      1, 0},
        // Both read it; 7z counts the folder as a folder.
        ReadableShape{"DosFolderWithoutSlash", "dos-folder-no-slash.zip", "empty\nfile.txt\n", 0,
                      0}),
    [](const ::testing::TestParamInfo<ReadableShape>& info) { return info.param.title; });

// 65,535 entries fit the 16-bit count of the end record: no Zip64 records are needed, and
// unzip and 7z read the archive as it is.
TEST(ReadableShapes65535, ExactlyAFullSixteenBitCountIsAValidArchive) {
    TempDir tmp;
    std::vector<CraftEntry> entries;
    entries.reserve(65535);
    for (int i = 0; i < 65535; ++i)
        entries.emplace_back("f" + std::to_string(i), i % 1000 == 0 ? "data" : "");
    const fs::path archive = tmp / "full-count.zip";
    writeCraftedZip(archive, entries);
    const ProcessResult test = vstZip({"test", archive.string()});
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_EQ(test.output.find("damaged"), std::string::npos) << test.output;
    const ProcessResult list = vstZip({"list", archive.string()});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), 65536);
    EXPECT_EQ(unzipTest(archive).exitCode, 0);
    EXPECT_EQ(sevenZipTest(archive).exitCode, 0);
}

// A folder known only by its DOS attribute is made as a folder, not left out or made a file.
TEST(ReadableShapesExtract, DosFolderWithoutSlashBecomesAFolder) {
    TempDir tmp;
    const ProcessResult r = vstZip({"extract", (fixturesDir() / "dos-folder-no-slash.zip").string(),
                                    "-d", (tmp / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_directory(tmp / "out/empty"));
    EXPECT_EQ(readFile(tmp / "out/file.txt"), "file\n");
}

// The time fields say 10:20:30 UTC; the DOS time, 00:20:30, is what a writer ten hours
// east of UTC stores. Extraction takes the field, to the 100 ns of the NTFS field, as
// unzip (extended timestamp) and 7-Zip (NTFS) restore it; the list shows it.
struct TimeShape {
    const char* title;
    const char* fixture;
    long nanoseconds;
    const char* utc;
};

class TimeShapes : public ::testing::TestWithParam<TimeShape> {};

timespec modifiedAt(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mtim;
}

TEST_P(TimeShapes, ExtractAndListTakeTheTimeField) {
    const TimeShape& c = GetParam();
    TempDir tmp;
    ::setenv("TZ", "UTC-10", 1); // ten hours east, as the writer was
    const fs::path archive = fixturesDir() / c.fixture;
    const ProcessResult r = vstZip({"extract", archive.string(), "-d", (tmp / "ours").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const timespec ours = modifiedAt(tmp / "ours/stamped.txt");
    EXPECT_EQ(ours.tv_sec, 1709634030);
    EXPECT_EQ(ours.tv_nsec, c.nanoseconds);

    ASSERT_EQ(sevenZipExtract(archive, tmp / "7z").exitCode, 0);
    const timespec sevenZip = modifiedAt(tmp / "7z/stamped.txt");
    EXPECT_EQ(sevenZip.tv_sec, ours.tv_sec);
    EXPECT_EQ(sevenZip.tv_nsec, ours.tv_nsec);
    ASSERT_EQ(unzipExtract(archive, tmp / "unzip").exitCode, 0);
    const timespec unzip = modifiedAt(tmp / "unzip/stamped.txt");
    if (c.nanoseconds == 0) { // unzip does not read the NTFS field
        EXPECT_EQ(unzip.tv_sec, ours.tv_sec);
    }

    const ProcessResult list = vstZip({"list", archive.string()});
    EXPECT_NE(list.output.find("2024-03-05 20:20:30 stamped.txt"), std::string::npos)
        << list.output;
    const ProcessResult json = vstZip({"list", "--json", archive.string()});
    EXPECT_NE(json.output.find(std::string("\"modifiedUtc\": \"") + c.utc + "\""),
              std::string::npos)
        << json.output;
    ::unsetenv("TZ");
}

INSTANTIATE_TEST_SUITE_P(Shapes, TimeShapes,
                         ::testing::Values(TimeShape{"ExtendedTimestamp", "extended-timestamp.zip",
                                                     0, "2024-03-05T10:20:30.0000000Z"},
                                           TimeShape{"Ntfs", "ntfs-timestamp.zip", 123456700,
                                                     "2024-03-05T10:20:30.1234567Z"}),
                         [](const ::testing::TestParamInfo<TimeShape>& info) {
                             return info.param.title;
                         });

// What a command says about an entry it cannot handle, and what it must never print.
// unzip -t and 7z t pass the first three archives: they test data, not what extraction
// would make of it.
struct MessageShape {
    const char* title;
    const char* fixture;
    const char* command;
    int exitCode;
    std::vector<std::string> says;  // each exactly once
    std::vector<std::string> never; // not at all
    int unzipSays;
    int sevenZipSays;
};

class MessageShapes : public ::testing::TestWithParam<MessageShape> {};

TEST_P(MessageShapes, SayWhatIsWrongAndEscapeControlCharacters) {
    const MessageShape& c = GetParam();
    TempDir tmp;
    const fs::path archive = fixturesDir() / c.fixture;
    std::vector<std::string> args{c.command, archive.string()};
    if (std::string(c.command) == "extract")
        args.insert(args.end(), {"-d", (tmp / "out").string()});
    const ProcessResult r = vstZip(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    for (const std::string& text : c.says)
        EXPECT_EQ(occurrences(r.output, text), 1u) << text << "\n" << r.output;
    for (const std::string& text : c.never)
        EXPECT_EQ(r.output.find(text), std::string::npos) << text << "\n" << r.output;
    EXPECT_EQ(unzipTest(archive).exitCode, c.unzipSays);
    EXPECT_EQ(sevenZipTest(archive).exitCode, c.sevenZipSays);
}

const std::vector<std::string> kRawControls = {"\x1b", "\xc2\x9b", "line\nbreak"};

INSTANTIATE_TEST_SUITE_P(
    Shapes, MessageShapes,
    ::testing::Values(
        // unzip prints the escape sequence raw ("esc^[[31mred.txt" in a pipe).
        MessageShape{"ListEscapesControlCharacters",
                     "control-characters.zip",
                     "list",
                     0,
                     {"line\\nbreak.txt\n", "esc\\x1b[31mred.txt\n", "csi\\u009b2Jclear.txt\n"},
                     kRawControls,
                     0,
                     0},
        MessageShape{"ExtractEscapesControlCharacters",
                     "control-characters.zip",
                     "extract",
                     0,
                     {},
                     kRawControls,
                     0,
                     0},
        MessageShape{"LongLinkTargetIsNamed",
                     "long-link-target.zip",
                     "extract",
                     1,
                     {"the link target of \"long-link\" is 5000 bytes long"},
                     {"check sum"},
                     0,
                     0},
        MessageShape{"ParentComponentIsNamed",
                     "dot-dot-name.zip",
                     "extract",
                     1,
                     {"\"../evil.txt\" has a \"..\" component"},
                     {"Cannot create file"},
                     0,
                     0},
        // unzip: "overlapped components (possible zip bomb)", exit 12; 7z: "Missing volume :
        // split-first-part-missing.z01", exit 2.
        MessageShape{"MissingSplitPartIsNamedOnce",
                     "split-first-part-missing.zip",
                     "test",
                     1,
                     {"begins in part \"split-first-part-missing.z01\" of a split archive"},
                     {"check sum", "last.txt"},
                     12,
                     2}),
    [](const ::testing::TestParamInfo<MessageShape>& info) { return info.param.title; });

} // namespace
} // namespace vst::test
