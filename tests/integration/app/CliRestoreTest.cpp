/*
 * Runs the command-line program as a child process on a small source tree and checks what its
 * restore command prints, returns and leaves on disk. The fixture writes two source files and a
 * task that packs them into out/Docs.zip. Apart from the usage checks, a test first runs that
 * task, then deletes or edits sources and restores over them or into another folder. Exit codes
 * tell the outcomes apart: 0 for success, 1 for a restore that fails, 2 for arguments that are
 * refused.
 */
#include "IsolatedHome.h"
#include "Process.h"
#include "ZipTools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vst {
namespace {

// ReadWrite opens the file without truncating it, so the content stays and just the modification
// time changes. An ASSERT that fails here leaves this helper, not the test that called it.
void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

class CliRestore : public ::testing::Test {
protected:
    // The task written here has an empty password; a test that needs one calls writeTask again
    // before its run.
    void SetUp() override {
        home.writeSettings();
        home.dir().write("src/a.txt", "alpha");
        home.dir().write("src/sub/b.txt", "beta");
        QDir().mkpath(dir("out"));
        writeTask("");
    }
    QString dir(const char* name) const {
        return QString::fromStdString((home.dir() / name).string());
    }
    // The encryption text is a whole line with its own line break, such as "Encryption=1\n", and
    // lands before [Include] so that it still belongs to [Parameters]. DTFormat=0 keeps a date out
    // of the archive's name, which archive() relies on.
    void writeTask(const std::string& password, const std::string& encryption = {}) {
        home.writeTask(QStringLiteral("Docs"),
                       "[Parameters]\nArcName=Docs\nDTFormat=0\nTargetPath=" +
                           dir("out").toStdString() + "\nPassword=" + password + "\n" + encryption +
                           "[Include]\n0=~" + dir("src").toStdString() + "\n");
    }
    // The --home pair goes at the end of every call, so an option left without its value in args
    // is followed directly by --home.
    test::ProcessResult cli(std::vector<std::string> args) const {
        args.insert(args.end(), {"--home", home.data().toStdString()});
        return test::runProcess(test::binPath("vst-cli").string(), args);
    }
    // The archive of a run with password "s3cret": a wrong one restores nothing.
    void expectRestoreWithPasswordOnly() {
        // With a.txt gone, its absence after the wrong password and its return after the right one
        // show which call restored it.
        QFile::remove(dir("src") + QStringLiteral("/a.txt"));
        const auto wrong = cli({"restore", archive(), "--password-file",
                                home.dir().write("wrong", "guess\n").string()});
        EXPECT_EQ(wrong.exitCode, 1);
        EXPECT_EQ(wrong.output, "Wrong password. File: " + archive() + "\n");
        EXPECT_FALSE(QFile::exists(dir("src") + QStringLiteral("/a.txt")));
        // The password file ends in a line break while the task's password has none, so success
        // here also shows that the break is not taken as part of the password.
        const auto right = cli({"restore", archive(), "--password-file",
                                home.dir().write("right", "s3cret\n").string()});
        EXPECT_EQ(right.exitCode, 0) << right.output;
        EXPECT_EQ(test::readFile(home.dir() / "src/a.txt"), "alpha");
    }
    std::string archive() const { return (dir("out") + QStringLiteral("/Docs.zip")).toStdString(); }

    test::IsolatedHome home;
};

TEST_F(CliRestore, RestoresInPlaceAndIntoAFolder) {
    // A failed run ends the test at once, since without an archive the later checks would say
    // nothing about restoring.
    ASSERT_EQ(cli({"run", "Docs"}).exitCode, 0);
    QFile::remove(dir("src") + QStringLiteral("/a.txt"));
    const auto inPlace = cli({"restore", archive()});
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.output;
    EXPECT_EQ(inPlace.output, "File: " + archive() + ". Operation: extracting. Result: success.\n");
    EXPECT_EQ(test::readFile(home.dir() / "src/a.txt"), "alpha");

    // Without --relative the whole absolute source path is rebuilt below the target: for a home of
    // /h, b.txt lands in /h/copy/h/src/sub/b.txt.
    const auto toFolder = cli({"restore", archive(), "--to", dir("copy").toStdString()});
    EXPECT_EQ(toFolder.exitCode, 0) << toFolder.output;
    EXPECT_EQ(
        test::readFile((dir("copy") + dir("src") + QStringLiteral("/sub/b.txt")).toStdString()),
        "beta");
}

TEST_F(CliRestore, RelativeRestoresStartAtTheBackedUpFolder) {
    ASSERT_EQ(cli({"run", "Docs"}).exitCode, 0);
    // The task is the one whose backup folder holds the archive, or the one named.
    for (const std::vector<std::string>& task :
         {std::vector<std::string>{}, std::vector<std::string>{"--task", "Docs"}}) {
        std::vector<std::string> args = {"restore", archive(), "--to", dir("flat").toStdString(),
                                         "--relative"};
        args.insert(args.end(), task.begin(), task.end());
        const auto restored = cli(args);
        EXPECT_EQ(restored.exitCode, 0) << restored.output;
        // The include entry is the folder src, so its own name stays in the result, as
        // flat/src/a.txt, while the folders above it are dropped.
        EXPECT_EQ(test::readFile(home.dir() / "flat/src/a.txt"), "alpha");
        EXPECT_EQ(test::readFile(home.dir() / "flat/src/sub/b.txt"), "beta");
        // Clearing the folder keeps the second pass from finding the first pass's files, and lets
        // the last check of this test expect that the folder does not exist.
        QDir(dir("flat")).removeRecursively();
    }

    // --relative without --to is refused as a usage error, hence 2 and not 1.
    const auto withoutFolder = cli({"restore", archive(), "--relative"});
    EXPECT_EQ(withoutFolder.exitCode, 2);
    // An archive of no task's backup folder has no include list to start from.
    const std::string elsewhere = (home.dir() / "Docs.zip").string();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(archive()), QString::fromStdString(elsewhere)));
    const auto unowned =
        cli({"restore", elsewhere, "--to", dir("flat").toStdString(), "--relative"});
    EXPECT_EQ(unowned.exitCode, 2);
    // The refusal has to come before the target folder is created.
    EXPECT_FALSE(QFileInfo::exists(dir("flat")));
}

TEST_F(CliRestore, PasswordsComeFromAFileAndAWrongOneRestoresNothing) {
    // This replaces the task from SetUp and must come before the run, because the password applies
    // when the archive is written.
    writeTask("s3cret");
    ASSERT_EQ(cli({"run", "Docs"}).exitCode, 0);
    expectRestoreWithPasswordOnly();
}

// A task with Encryption=1 writes AES-256 entries that 7-Zip tests, and restores with its
// password.
TEST_F(CliRestore, AnAesTaskRunRestores) {
    writeTask("s3cret", "Encryption=1\n");
    ASSERT_EQ(cli({"run", "Docs"}).exitCode, 0);
    // The -slt switch makes 7z print the properties of each entry, the method among them; the
    // password follows -p with no space.
    const auto listing = test::runProcess("7z", {"l", "-slt", "-ps3cret", archive()});
    EXPECT_NE(listing.output.find("Method = AES-256"), std::string::npos) << listing.output;
    EXPECT_EQ(test::sevenZipTest(archive(), "s3cret").exitCode, 0);
    expectRestoreWithPasswordOnly();
    EXPECT_EQ(test::readFile(home.dir() / "src/sub/b.txt"), "beta");
}

TEST_F(CliRestore, ReserveBackupComesFirstAndGoesBesideTheArchiveOfItsName) {
    ASSERT_EQ(cli({"run", "Docs"}).exitCode, 0);
    // The bytes are kept to show later that the reserve backup went to a file of its own and left
    // this archive unchanged.
    const std::string before = test::readFile(archive());
    const QString edited = dir("src") + QStringLiteral("/a.txt");
    // The time is read before the edit, because writing the file moves it forward.
    const QDateTime backedUp = QFileInfo(edited).lastModified();
    home.dir().write("src/a.txt", "edited");
    setModified(edited, backedUp); // not newer: no question about it here
    const auto restore = cli({"restore", archive(), "--task", "Docs", "--reserve"});
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    const std::string reserve =
        (dir("out") + QStringLiteral("/Docs reserve backup.zip")).toStdString();
    // The whole output is compared, which fixes the order: the reserve backup is reported as
    // finished before extraction is.
    EXPECT_EQ(restore.output, "Task: \"Docs\". Creating a reserve backup.\n"
                              "Task: \"Docs\". Operation: reserve backup. Result: success.\n"
                              "Task: \"Docs\". Reserve backup: " +
                                  reserve + ".\nFile: " + archive() +
                                  ". Operation: extracting. Result: success.\n");
    EXPECT_EQ(test::readFile(home.dir() / "src/a.txt"), "alpha");
    EXPECT_EQ(test::readFile(archive()), before);
    EXPECT_EQ(test::unzipTest(reserve).exitCode, 0);
    // unzip -p sends the entry's content to standard output. Finding "edited" there proves that
    // the copy was made before the restore put "alpha" back.
    EXPECT_EQ(test::runProcess("unzip", {"-p", reserve, "*a.txt"}).output, "edited");
}

// A file edited after the backup is replaced, or with --keep-newer kept, while the rest
// is restored either way.
TEST_F(CliRestore, KeepNewerKeepsFilesChangedSinceTheBackup) {
    ASSERT_EQ(cli({"run", "Docs"}).exitCode, 0);
    const QString edited = dir("src") + QStringLiteral("/a.txt");
    const QString question =
        QStringLiteral("1 file on disk is newer than its copy in the archive:\n") + edited;
    // Each pass sets up the same state again, so the second does not depend on what the first
    // restored.
    for (const bool keep : {true, false}) {
        home.dir().write("src/a.txt", "edited");
        // A full hour ahead leaves no doubt that the file is newer, even though times in a zip
        // archive can be as coarse as two seconds.
        setModified(edited, QDateTime::currentDateTime().addSecs(3600));
        QFile::remove(dir("src") + QStringLiteral("/sub/b.txt"));
        std::vector<std::string> args{"restore", archive()};
        if (keep)
            args.push_back("--keep-newer");
        const auto restore = cli(args);
        EXPECT_EQ(restore.exitCode, 0) << restore.output;
        EXPECT_NE(restore.output.find(question.toStdString()), std::string::npos) << restore.output;
        // The search result is compared with keep, so the line must appear with --keep-newer and
        // must be absent without it.
        EXPECT_EQ(restore.output.find("Kept 1 file on disk that is newer") != std::string::npos,
                  keep)
            << restore.output;
        EXPECT_EQ(test::readFile(home.dir() / "src/a.txt"), keep ? "edited" : "alpha");
        EXPECT_EQ(test::readFile(home.dir() / "src/sub/b.txt"), "beta");
    }
}

// No run comes first, so archive() names a file that does not exist; the expected 2 shows that the
// arguments are judged before the archive matters. In the --to case the next argument is the
// --home that cli() appends, so no folder is given.
TEST_F(CliRestore, UsageErrors) {
    EXPECT_EQ(cli({"restore"}).exitCode, 2);
    EXPECT_EQ(cli({"restore", archive(), "--reserve"}).exitCode, 2);
    EXPECT_EQ(cli({"restore", archive(), "--task", "Nope"}).exitCode, 2);
    EXPECT_EQ(cli({"restore", archive(), "--to"}).exitCode, 2);
    EXPECT_EQ(cli({"restore", "--help"}).exitCode, 0);
}

} // namespace
} // namespace vst
