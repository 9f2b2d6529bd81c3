/*
 * Checks restoring from a chain of full, incremental and differential archives, and listing the
 * versions of one file across it. The fixture writes the five archives with a chain writer inside
 * the test process; the command-line program is then started to read them. File times and run
 * times are offsets from one fixed second, so expected output can be computed exactly. The tests
 * address archives by run order, index 0 being the full backup and 4 the last incremental, so a
 * change to the steps in SetUp shifts the expected values of the tests.
 */
#include "ChainFixture.h"
#include "IsolatedHome.h"
#include "Process.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

namespace vst {
namespace {

namespace fs = std::filesystem;

// A task "Docs" whose backup folder holds a chain of five runs over src.
class CliChain : public ::testing::Test {
protected:
    // Writes and runs must stay in this order, because each run records the tree as it stands.
    // Afterwards a.txt has had the contents one, three and old, docs/b.txt has had bee and BEE,
    // and c.txt has never changed.
    void SetUp() override {
        src = home.dir() / "src";
        out = home.dir() / "out";
        fs::create_directories(out);
        home.writeTask(QStringLiteral("Docs"), "[Parameters]\nArcName=Tree\nDTFormat=3\n"
                                               "TargetPath=" +
                                                   out.string() + "\n[Include]\n0=~" +
                                                   src.string() + "\n");
        write("a.txt", "one", 1000);
        write("docs/b.txt", "bee", 1100);
        write("docs/deep/c.txt", "sea", 1200);
        run(BackupKind::Full);
        write("docs/b.txt", "BEE", 2100);
        run(BackupKind::Incremental);
        write("a.txt", "three", 3000);
        run(BackupKind::Incremental);
        run(BackupKind::Differential); // holds a.txt again: the same version
        write("a.txt", "old", 500);    // its time goes backwards
        run(BackupKind::Incremental);
    }

    // The stream is a temporary, closed at the end of its statement, so the time set afterwards is
    // not overwritten by a late flush. A time of 1000 means second 1'700'001'000.
    void write(const std::string& relative, const std::string& content, std::int64_t time) {
        const fs::path path = src / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::trunc) << content;
        const timespec when{1'700'000'000 + time, 0};
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    // The number of archives so far sets both name and time: the first run is Tree2024-01-01.zip
    // at offset 0, the fifth Tree2024-01-05.zip at offset 40'000. The size is read before
    // push_back adds the new path.
    void run(BackupKind kind) {
        const std::string name = "Tree2024-01-0" + std::to_string(archives.size() + 1) + ".zip";
        archives.push_back(chain.Run(kind, name, 1'700'000'000 + 10'000 * archives.size()));
    }

    test::ProcessResult cli(std::vector<std::string> args) const {
        args.insert(args.end(), {"--home", home.data().toStdString()});
        return test::runProcess(test::binPath("vst-cli").string(), args);
    }

    test::IsolatedHome home;
    fs::path src;
    fs::path out;
    // Members are initialised in the order they are declared, so home must stay above this line.
    // The paths are spelled out because src and out are still empty until SetUp fills them.
    test::ChainWriter chain{home.dir() / "src", home.dir() / "out"};
    std::vector<fs::path> archives;
};

// Builds one line of the versions output: local time, size in bytes and archive path, separated by
// tabs. The time is an offset like the one write() takes.
std::string versionLine(std::int64_t time, int size, const fs::path& archive) {
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + time)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               .toStdString() +
           "\t" + std::to_string(size) + "\t" + archive.string() + "\n";
}

TEST_F(CliChain, OnlyTheChosenPathsOfAPointAreRestored) {
    // Dropping the root gives the form in which the archive names its entries: /h/src becomes
    // h/src.
    const std::string stored = src.relative_path().string();
    struct Case {
        std::vector<std::string> only;
        std::size_t point;
        std::map<std::string, std::string> files; // below src: content
    };
    // The cases cover paths with and without a leading slash, a trailing slash, and a folder that
    // brings its subtree. In the last one, point 1 is the run that stored just the new b.txt, so
    // a.txt and c.txt have to come from the full archive before it.
    const Case cases[] = {
        {{stored + "/a.txt"}, 4, {{"a.txt", "old"}}},
        {{"/" + stored + "/a.txt"}, 2, {{"a.txt", "three"}}},
        {{stored + "/docs"}, 0, {{"docs/b.txt", "bee"}, {"docs/deep/c.txt", "sea"}}},
        {{"/" + stored + "/docs/deep/", stored + "/a.txt"},
         1,
         {{"a.txt", "one"}, {"docs/deep/c.txt", "sea"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(archives[c.point].string() + " " + c.only.front());
        // The position of the case in the array numbers its target folder, so no case sees
        // another's files.
        const fs::path to = home.dir() / ("to" + std::to_string(&c - cases));
        std::vector<std::string> args{"restore", archives[c.point].string(), "--only"};
        args.insert(args.end(), c.only.begin(), c.only.end());
        // --only takes several paths; the next option, --to, ends its list.
        args.insert(args.end(), {"--to", to.string()});
        const auto result = cli(args);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(to / stored))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), to / stored).string()] =
                    test::readFile(entry.path());
        // Comparing whole maps also catches files that were restored without being chosen.
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(CliChain, APathTheArchiveDoesNotHoldRestoresNothing) {
    const std::string stored = src.relative_path().string();
    const fs::path to = home.dir() / "to";
    // a.txt is in the chain but docs/b.tx is just the beginning of a name. One path without a
    // match stops the whole restore, so not even a.txt is written.
    const auto result = cli({"restore", archives[4].string(), "--only", stored + "/a.txt",
                             stored + "/docs/b.tx", "--to", to.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output,
              "File: " + archives[4].string() + ". Message: It holds nothing at " + stored +
                  "/docs/b.tx. Nothing was restored.\nFile: " + archives[4].string() +
                  ". Operation: extracting. Result: error.\n");
    EXPECT_FALSE(fs::exists(to));
}

TEST_F(CliChain, AMissingMemberFailsTheRestoreAndNamesIt) {
    fs::remove(archives[3]); // the differential run the last one builds on
    const fs::path to = home.dir() / "to";
    const auto result = cli({"restore", archives[4].string(), "--to", to.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("File: " + archives[3].string() +
                                 ". Message: The backup being restored builds on this archive"),
              std::string::npos)
        << result.output;
    // The gap in the chain must be noticed before anything is written, so the target folder never
    // appears.
    EXPECT_FALSE(fs::exists(to));
}

TEST_F(CliChain, VersionsListsEachVersionOnceNewestFirst) {
    struct Case {
        std::string path;
        std::string output;
        int exitCode;
    };
    const std::string stored = "/" + src.relative_path().string();
    // The order follows the file's own time, not the run: old, stored last but dated 500, comes at
    // the end. The version dated 3000 is also in archives[3], yet is listed once, under
    // archives[2], which held it first. Its size of 5 is the length of "three".
    const Case cases[] = {
        {stored + "/a.txt",
         versionLine(3000, 5, archives[2]) + versionLine(1000, 3, archives[0]) +
             versionLine(500, 3, archives[4]),
         0},
        {stored.substr(1) + "/docs/b.txt",
         versionLine(2100, 3, archives[1]) + versionLine(1100, 3, archives[0]), 0},
        {stored + "/docs/deep/c.txt", versionLine(1200, 3, archives[0]), 0},
        {stored + "/never.txt", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = cli({"versions", "Docs", c.path});
        EXPECT_EQ(result.exitCode, c.exitCode);
        // For a path without versions just the exit code is checked, not the wording of the
        // message.
        if (c.exitCode == 0) {
            EXPECT_EQ(result.output, c.output);
        }
    }
}

} // namespace
} // namespace vst
