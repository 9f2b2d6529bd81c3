/*
 * Runs the built vst-cli as a child process against a local rclone server and checks its exit
 * status, its output and the files on both sides. Each test runs once per server kind. SetUp
 * starts the server, which also points RCLONE_CONFIG at itself for the children, then writes a
 * small source tree and a task that copies its archive to "offsite:docs". Tests rewrite that task
 * with WriteTask and start the program with Run. The served folder is an ordinary local directory,
 * so the remote side is seeded and inspected with plain file calls.
 */
#include "IsolatedHome.h"
#include "Process.h"
#include "RcloneServer.h"
#include "ScopedEnv.h"
#include "ZipTools.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace vst {
namespace {

using Kind = test::RcloneServer::Kind;
namespace fs = std::filesystem;
using test::ScopedEnv;

// A failed ASSERT leaves only this helper, not the calling test, so the caller goes on with the
// file's age unchanged.
void setAge(const fs::path& file, int hoursAgo) {
    QFile handle(QString::fromStdString(file.string()));
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    // The time is set through the open handle. The LL suffix keeps the product in 64 bits: 400
    // hours become -1440000 seconds.
    handle.setFileTime(QDateTime::currentDateTime().addSecs(-3600LL * hoursAgo),
                       QFileDevice::FileModificationTime);
}

// The seed is fixed, so a second call with the same size gives the same bytes; the restore test
// relies on this instead of keeping a copy. The size must be a multiple of 4, since whole 32-bit
// words are filled: 300000 bytes are 75000 words, and a remainder would stay uninitialized.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Names of the plain files of a folder, dot files included, sorted.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    // A directory iterator has no defined order, and callers compare the result with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class OffsiteRun : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        // The skip returns from SetUp and the test body does not run, so tests may use server_
        // without a null check.
        if (!test::RcloneInstalled())
            GTEST_SKIP() << "rclone is not installed";
        server_ = std::make_unique<test::RcloneServer>(GetParam());
        home_.dir().write("src/a.txt", "alpha");
        home_.dir().write("src/sub/b.txt", "beta");
        fs::create_directories(home_.dir() / "out");
        home_.writeSettings();
        WriteTask("offsite:docs");
    }
    // keepLines: keep rule keys of section Parameters; with them the archives are dated.
    void WriteTask(const std::string& sendTo, int maxSize = 500,
                   const std::string& keepLines = {}) {
        // Format 0 gives the fixed name Docs.zip, which Archive() expects. With keep rules the
        // names carry a date, as in Docs2025-01-01.zip, so Archive() does not apply to such a
        // task.
        const std::string format = keepLines.empty() ? "0" : "3";
        home_.writeTask(QStringLiteral("Docs"),
                        "[Parameters]\nArcName=Docs\nDTFormat=" + format + "\n" + keepLines +
                            "CompressionLevel=0\nMaxSize=" + std::to_string(maxSize) +
                            "\nTargetPath=" + (home_.dir() / "out").string() + "\n[Include]\n0=~" +
                            (home_.dir() / "src").string() + "\n[CopyTo]\n0=~" + sendTo + "\n");
    }
    std::vector<std::string> Cli(std::vector<std::string> args) const {
        // Every command gets the isolated data folder, so a test cannot touch the user's own tasks
        // and settings.
        args.insert(args.end(), {"--home", home_.data().toStdString()});
        return args;
    }
    test::ProcessResult Run(std::vector<std::string> args) const {
        return test::runProcess(test::binPath("vst-cli").string(), Cli(std::move(args)));
    }
    fs::path Archive() const { return home_.dir() / "out" / "Docs.zip"; }
    // The local view of "offsite:docs". The server does not create this folder: a test that seeds
    // it must make it first, otherwise it appears with the first upload.
    fs::path Served() const { return server_->Root() / "docs"; }

    std::unique_ptr<test::RcloneServer> server_;
    test::IsolatedHome home_;
};

TEST_P(OffsiteRun, UploadsByteForByteAndTheSizeLimitKeepsTheNewest) {
    fs::create_directories(Served());
    // Two files of 700 KiB make 1400 KiB, over the limit of 1 set below. Once the older one is
    // gone, the other and the tiny new archive fit. The ages are set explicitly because files
    // written one after another would have nearly the same time.
    for (const auto& [name, age] : {std::pair{"Docs-old1.zip", 3}, std::pair{"Docs-old2.zip", 2}}) {
        std::ofstream(Served() / name) << std::string(700 * 1024, 'o');
        setAge(Served() / name, age);
    }
    WriteTask("offsite:docs", 1);
    const auto run = Run({"run", "Docs"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(
        run.output.find("info: Task: \"Docs\". \"Send to\" finished. Path: \"offsite:docs\"."),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Size limit: deleted \"offsite:docs/Docs-old1.zip\"."),
              std::string::npos)
        << run.output;

    const auto cat = test::RcloneCat("offsite:docs/Docs.zip");
    ASSERT_TRUE(cat.ok);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the binary content of both
    // archives.
    EXPECT_TRUE(cat.bytes == test::readFile(Archive()));
    EXPECT_EQ(filesIn(Served()), (std::vector<std::string>{"Docs-old2.zip", "Docs.zip"}));

    const auto list = Run({"offsite", "list", "Docs"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    // 716800 is 700 * 1024, the exact size in bytes of the seeded file. The rfind at position 0
    // below is a "starts with" check for the heading.
    const auto old2 = list.output.find("  Docs-old2.zip  716800  ");
    EXPECT_EQ(list.output.rfind("offsite:docs\n", 0), 0u) << list.output;
    EXPECT_NE(old2, std::string::npos) << list.output;
    EXPECT_GT(list.output.find("  Docs.zip  "), old2) << list.output;
}

// The keep rules judge the task's own archives offsite as they do at home: a dry run
// names what would go, a run deletes it, a foreign archive stays.
TEST_P(OffsiteRun, KeepRulesTrimTheOffsiteCollection) {
    fs::create_directories(Served());
    // The ages in hours follow the dates in the names, so both give the same order. Photos.zip is
    // the oldest of all: a rule that looked at age alone would delete it first.
    for (const auto& [name, age] :
         {std::pair{"Photos.zip", 400}, std::pair{"Docs2025-01-01.zip", 300},
          std::pair{"Docs2025-01-02.zip", 200}, std::pair{"Docs2025-01-03.zip", 100}}) {
        std::ofstream(Served() / name) << "old";
        setAge(Served() / name, age);
    }
    WriteTask("offsite:docs", 500, "KeepLast=2\n");
    const auto dry = Run({"trim", "Docs", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.output;
    // KeepLast=2 with three archives of the task leaves one to delete. The whole output is
    // compared, so a line about Photos.zip would fail the test as well.
    EXPECT_EQ(dry.output, "Would delete offsite:docs/Docs2025-01-01.zip (keep rules)\n");
    EXPECT_EQ(filesIn(Served()).size(), 4u);

    const auto run = Run({"run", "Docs"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The run adds a fourth archive of its own before the rules are applied, so the two kept are
    // the new one and Docs2025-01-03.zip. That is why one more goes than the dry run named. With
    // Photos.zip three files remain.
    for (const char* gone : {"Docs2025-01-01.zip", "Docs2025-01-02.zip"}) {
        EXPECT_NE(run.output.find("Keep rules: deleted \"offsite:docs/" + std::string(gone)),
                  std::string::npos)
            << run.output;
        EXPECT_FALSE(fs::exists(Served() / gone)) << gone;
    }
    EXPECT_TRUE(fs::exists(Served() / "Photos.zip"));
    EXPECT_TRUE(fs::exists(Served() / "Docs2025-01-03.zip"));
    EXPECT_EQ(filesIn(Served()).size(), 3u);
}

TEST_P(OffsiteRun, RestoreFromTheRemoteReproducesTheTree) {
    home_.dir().write("src/sub/random.bin", randomBytes(300000).toStdString());
    ASSERT_EQ(Run({"run", "Docs"}).exitCode, 0);
    // Without the local archive the restore can get its bytes only from the remote.
    fs::remove(Archive());
    // A temporary folder of its own: other tests restore at the same time.
    const fs::path tmp = home_.dir() / "tmp";
    fs::create_directories(tmp);
    ScopedEnv ownTmp("TMPDIR", QByteArray::fromStdString(tmp.string()));
    const std::string copy = (home_.dir() / "copy").string();
    const auto restore = Run({"restore", "offsite:docs/Docs.zip", "--to", copy});
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    EXPECT_EQ(restore.output,
              "File: offsite:docs/Docs.zip. Operation: extracting. Result: success.\n");
    // The files are restored under the target folder with their full original path, hence the
    // source path appended to the copy folder. diff -r exits with 0 only when both trees are
    // equal.
    const auto diff = test::runProcess(
        "diff", {"-r", (home_.dir() / "src").string(), copy + (home_.dir() / "src").string()});
    EXPECT_EQ(diff.exitCode, 0) << diff.output;

    // Without --to the files go back to where they came from, so the originals must be gone for
    // the checks to prove anything.
    fs::remove_all(home_.dir() / "src");
    const auto inPlace = Run({"restore", "offsite:docs/Docs.zip"});
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.output;
    EXPECT_EQ(test::readFile(home_.dir() / "src/sub/b.txt"), "beta");
    EXPECT_TRUE(test::readFile(home_.dir() / "src/sub/random.bin") ==
                randomBytes(300000).toStdString());
    // The download was a temporary file.
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_P(OffsiteRun, ServerStoppedDuringTheUploadIsAWarningAndTheNextRunLeavesNoTemporary) {
    // 6 MiB of random data at 1 MiB per second take about six seconds, long enough to catch the
    // upload halfway.
    home_.dir().write("src/big.bin", randomBytes(6 << 20).toStdString());
    QProcess cli;
    {
        // The child copies the environment when it starts, so the limit is needed only up to that
        // point. Leaving the block lifts it, and the second run uploads at full speed.
        ScopedEnv slow("RCLONE_BWLIMIT", "1M");
        cli.setProcessChannelMode(QProcess::MergedChannels);
        cli.start(QString::fromStdString(test::binPath("vst-cli").string()),
                  {QStringLiteral("run"), QStringLiteral("Docs"), QStringLiteral("--home"),
                   home_.data()});
        ASSERT_TRUE(cli.waitForStarted());
    }
    const auto temporary = Served() / ".Docs.zip.partial";
    std::error_code error;
    const QDeadlineTimer deadline(120000);
    // While the file is missing, file_size sets the error and returns a huge value, not zero, so
    // both conditions are needed. The size is asked first because that call also refreshes the
    // error.
    while (fs::file_size(temporary, error) == 0 || error) {
        ASSERT_FALSE(deadline.hasExpired()) << "no upload seen";
        ASSERT_EQ(cli.state(), QProcess::Running) << cli.readAll().toStdString();
        QThread::msleep(50);
    }
    server_->Kill();
    ASSERT_TRUE(cli.waitForFinished(180000));
    const std::string output = cli.readAll().toStdString();
    EXPECT_EQ(cli.exitCode(), 1) << output;
    const std::string failed =
        "warning: Task: \"Docs\". Offsite copy failed. Path : \"offsite:docs\". ";
    const auto line = output.find(failed);
    ASSERT_NE(line, std::string::npos) << output;
    // The line has to go on after the fixed prefix: the reason reported by rclone follows it.
    EXPECT_GT(output.find('\n', line), line + failed.size()) << "rclone's line is missing";
    // The failed copy must not harm the local archive, which was complete before the upload began.
    EXPECT_EQ(test::unzipTest(Archive().string()).exitCode, 0);

    // The server returns on the same port, so the rclone configuration written at SetUp still
    // reaches it.
    server_->Start();
    const auto again = Run({"run", "Docs"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    // filesIn also returns dot files, so a leftover .Docs.zip.partial would show up here.
    EXPECT_EQ(filesIn(Served()), std::vector<std::string>{"Docs.zip"});
    const auto cat = test::RcloneCat("offsite:docs/Docs.zip");
    EXPECT_TRUE(cat.ok && cat.bytes == test::readFile(Archive()));
}

// Each failure is one warning line with the reason, and the run's result is "Errors";
// the local archive is written all the same.
TEST_P(OffsiteRun, FailuresAreOneClearLineAndExitStatusOne) {
    // An empty folder that serves as the whole PATH in the last case, so rclone cannot be found
    // there.
    const test::TempDir noPrograms;
    struct Case {
        std::string sendTo;
        std::string reason;
        QByteArray path; // empty: unchanged
    };
    const std::vector<Case> cases = {
        {"nosuch:docs", "no remote \"nosuch\" in rclone's configuration", {}},
        {"wrongpass:docs",
         GetParam() == Kind::Webdav ? "401 Unauthorized" : "unable to authenticate",
         {}},
        {"offsite:docs", "rclone is not installed (not found on PATH)",
         QByteArray::fromStdString(noPrograms.path().string())},
    };
    for (const Case& c : cases) {
        WriteTask(c.sendTo);
        // Removing the archive of the previous case makes the check at the end of the loop prove
        // that this run wrote a new one.
        fs::remove(Archive());
        // The changed PATH lives only around the run: reset() restores it before the checks, and
        // cases with an empty path never touch it.
        std::optional<ScopedEnv> path;
        if (!c.path.isEmpty())
            path.emplace("PATH", c.path);
        const auto run = Run({"run", "Docs"});
        path.reset();
        EXPECT_EQ(run.exitCode, 1) << c.sendTo << run.output;
        const std::string line = "warning: Task: \"Docs\". Offsite copy failed. Path : \"" +
                                 c.sendTo.substr(0, c.sendTo.find(':')) + ":docs\". ";
        const auto at = run.output.find(line);
        ASSERT_NE(at, std::string::npos) << run.output;
        // The search is cut to the warning line itself, from its start to the next line break, so
        // a reason printed elsewhere in the output does not count.
        EXPECT_NE(run.output.substr(at, run.output.find('\n', at) - at).find(c.reason),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(test::unzipTest(Archive().string()).exitCode, 0) << c.sendTo;
    }
    EXPECT_FALSE(fs::exists(Served() / "Docs.zip"));
}

INSTANTIATE_TEST_SUITE_P(Servers, OffsiteRun, ::testing::Values(Kind::Webdav, Kind::Sftp),
                         [](const auto& info) {
                             // The returned text becomes the last part of the test's name, so it
                             // must differ for each kind and hold only letters, digits or
                             // underscores.
                             return info.param == Kind::Webdav ? "Webdav" : "Sftp";
                         });

} // namespace
} // namespace vst
