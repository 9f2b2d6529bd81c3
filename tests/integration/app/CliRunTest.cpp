/*
 * Runs backup tasks and zip creation through the command-line program and checks the exit code,
 * the report, the HTML log, the archives and the result stored in the task's ini file. Each test
 * builds its own home folder with settings and, where needed, a task whose ini text sets the
 * target, includes, exclusions and copy folders. Helpers prepare dated filler archives, pull the
 * messages out of the log and capture standard output alone. Exit code 0 stands for a finished
 * backup, 1 for one with errors and 2 for a request that cannot be started.
 */
#include "IsolatedHome.h"
#include "Process.h"
#include "ZipTools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vst {
namespace {

// The file is filler of the given size, not a real archive, so a test may use it just where size,
// name and time matter. The time is set after the resize, because changing the size would set it
// to now; hoursAgo of 3 gives a time 10800 seconds back.
void makeOldArchive(const QString& path, qint64 size, int hoursAgo) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(size);
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600LL * hoursAgo),
                     QFileDevice::FileModificationTime);
}

// Returns the message texts in log order and skips lines of any other shape, such as page markup.
// EXPECT is used because gtest's ASSERT macros cannot return from a function that yields a value.
QStringList logMessages(const QString& logFile) {
    QFile file(logFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The log ends its lines with CR LF; splitting at the line feed leaves the CR, which the
    // pattern must therefore match. The captured text is not trimmed, so leading spaces count in
    // comparisons.
    static const QRegularExpression message(
        QStringLiteral("^&nbsp;&nbsp;&nbsp;<font[^>]*>(.*)</font><br>\r$"));
    QStringList messages;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const auto match = message.match(QString::fromUtf8(line));
        if (match.hasMatch())
            messages << match.captured(1);
    }
    return messages;
}

TEST(CliRun, RunsATaskWithExclusionsLimitAndAMissingSendToFolder) {
    test::IsolatedHome home;
    home.writeSettings();
    home.dir().write("src/keep.txt", std::string(1000, 'k'));
    home.dir().write("src/skip.log", "excluded");
    const QString target = QString::fromStdString((home.dir() / "out").string());
    const QString copies = QString::fromStdString((home.dir() / "copies").string());
    const QString missing = QString::fromStdString((home.dir() / "missing").string());
    QDir().mkpath(target);
    // The folder copies is created but missing is not, which gives one Send to target that works
    // and one that fails.
    QDir().mkpath(copies);
    // Each file is 700 KiB, so the two together pass the 1024 KiB limit while one of them with the
    // small new archive does not. One deletion is thus enough, and the ages of 3 and 2 hours
    // decide that old1 is the one to go.
    makeOldArchive(target + QStringLiteral("/Docs-old1.zip"), 700 * 1024, 3);
    makeOldArchive(target + QStringLiteral("/Docs-old2.zip"), 700 * 1024, 2);
    home.writeTask(QStringLiteral("Docs"),
                   "[Parameters]\nArcName=Docs\nDTFormat=0\nMaxSize=1\nTargetPath=" +
                       target.toStdString() + "\n[Include]\n0=~" + (home.dir() / "src").string() +
                       "\n[Exclude]\n0=~*.log\n[CopyTo]\n0=~" + copies.toStdString() + "\n1=~" +
                       missing.toStdString() + "\n");

    const auto run = test::runProcess(test::binPath("vst-cli").string(),
                                      {"run", "Docs", "--home", home.data().toStdString()});
    // A Send to folder that does not exist is logged but does not fail the run: the code stays 0
    // and the stored result is Success.
    EXPECT_EQ(run.exitCode, 0) << run.output;

    // 1400 KiB of old archives plus the new one exceed 1 MiB: the oldest goes.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("Docs-old2.zip"), QStringLiteral("Docs.zip")}));
    EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Docs.zip")});
    const auto archive = (target + QStringLiteral("/Docs.zip")).toStdString();
    EXPECT_EQ(test::unzipTest(archive).exitCode, 0);
    // The -Z1 switch prints bare entry names, one per line, which makes them easy to search.
    const auto names = test::runProcess("unzip", {"-Z1", archive}).output;
    EXPECT_NE(names.find("keep.txt"), std::string::npos);
    EXPECT_EQ(names.find("skip.log"), std::string::npos);

    // The list is complete and in order, so an additional, lost or moved message fails the test.
    // The deletion for the size limit comes before the line that reports the backup done, and
    // copying starts after it.
    const QStringList expected = {
        QStringLiteral("        Backup \"Docs\" started."),
        QStringLiteral("        Task: \"Docs\". Size limit: deleted \"%1/Docs-old1.zip\".")
            .arg(target),
        QStringLiteral("        Task: \"Docs\". Backup done. No errors."),
        QStringLiteral("Task: \"Docs\".         \"Send to\" started \"%1\".").arg(copies),
        QStringLiteral("Task: \"Docs\".         \"Send to\" finished. Path: \"%1\".").arg(copies),
        QStringLiteral("Task: \"Docs\".         \"Send to\" started \"%1\".").arg(missing),
        QStringLiteral(
            "Task: \"Docs\".         The destination folder doesn't exist. Path : \"%1\".")
            .arg(missing),
        // The shipped burning plug-in lies beside the program; this task does not burn.
        QStringLiteral(
            "        Plugin: \"Burn CD (Nero Burning ROM)\". Task: \"Docs\". It Is Unplugged."),
    };
    EXPECT_EQ(logMessages(home.data() + QStringLiteral("/log.html")), expected);
    const std::string taskFile =
        test::readFile((home.tasks() + QStringLiteral("/Docs.ini")).toStdString());
    EXPECT_NE(taskFile.find("PResult=Success"), std::string::npos) << taskFile;
    EXPECT_NE(taskFile.find("PDateTime="), std::string::npos);
}

// Standard output alone, as a script that pipes the report sees it.
test::ProcessResult cliStandardOutput(const std::vector<std::string>& args) {
    // The shell takes the program path as $0 and the arguments as $@; the quotes keep an argument
    // with spaces in one piece. Error output is dropped by the redirect.
    std::vector<std::string> shell = {"-c", "\"$0\" \"$@\" 2>/dev/null",
                                      test::binPath("vst-cli").string()};
    shell.insert(shell.end(), args.begin(), args.end());
    return test::runProcess("sh", shell);
}

// The report lines go to standard output; a file that cannot be read gets the system's
// reason beside the log's engine numbers. A write-only kernel setting is unreadable for
// every user, root included.
TEST(CliRun, ReportOnStandardOutputSaysWhyAFileCannotBeRead) {
    const std::string unreadable = "/proc/sys/vm/drop_caches";
    // Without this kernel file the test has nothing unreadable to back up, so it is skipped
    // instead of failing.
    if (!QFileInfo::exists(QString::fromStdString(unreadable)))
        GTEST_SKIP() << unreadable << " is not here";
    test::IsolatedHome home;
    home.writeSettings();
    home.dir().write("src/keep.txt", "kept");
    const std::string target = (home.dir() / "out").string();
    QDir().mkpath(QString::fromStdString(target));
    home.writeTask(QStringLiteral("Docs"),
                   "[Parameters]\nArcName=Docs\nDTFormat=0\nTargetPath=" + target +
                       "\n[Include]\n0=~" + (home.dir() / "src").string() + "\n1=~" + unreadable +
                       "\n");
    const auto run = cliStandardOutput({"run", "Docs", "--home", home.data().toStdString()});
    // One unreadable file among the includes is enough for exit code 1, although keep.txt can be
    // read.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Each line is searched for by itself, so their order and other output between them are not
    // checked. The same failure appears twice, once with the engine's numbers and once with the
    // system's reason, yet counts as one error.
    for (const std::string& line :
         {std::string("info: Backup \"Docs\" started.\n"),
          "error: Internal error: 33 Code: 12 Error: Cannot open file \"" + unreadable + "\".\n",
          "error: " + unreadable + ": cannot be read: Permission denied\n",
          std::string("warning: Task: \"Docs\". Backup done. Errors. Count: 1.\n")})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "in\n" << run.output;
}

// A task name that does not exist gets 2, the same code as a missing name, which sets it apart
// from a backup that ran and failed.
TEST(CliRun, UnknownTaskAndBadArguments) {
    test::IsolatedHome home;
    home.writeSettings();
    const auto cli = test::binPath("vst-cli").string();
    EXPECT_EQ(test::runProcess(cli, {"run", "Nope", "--home", home.data().toStdString()}).exitCode,
              2);
    EXPECT_EQ(test::runProcess(cli, {"run"}).exitCode, 2);
    EXPECT_EQ(test::runProcess(cli, {"run", "--help"}).exitCode, 0);
}

TEST(CliRun, MissingBackupDirectoryExitsWithOne) {
    test::IsolatedHome home;
    home.writeSettings();
    home.writeTask(QStringLiteral("Lost"),
                   "[Parameters]\nArcName=Lost\nTargetPath=/nonexistent/vestary\n");
    const auto run = test::runProcess(test::binPath("vst-cli").string(),
                                      {"run", "Lost", "--home", home.data().toStdString()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The failure must also reach the task's own file, where the last result is kept, even though
    // no archive could be written.
    EXPECT_NE(test::readFile((home.tasks() + QStringLiteral("/Lost.ini")).toStdString())
                  .find("PResult=Errors"),
              std::string::npos);
}

// A typo in the include list must not pass as a backup: exit 1 and a line naming it.
TEST(CliRun, IncludeEntryMatchingNothingExitsWithOne) {
    test::IsolatedHome home;
    home.writeSettings();
    const std::string typo = (home.dir() / "Documnets").string();
    const std::string target = (home.dir() / "out").string();
    // The target folder exists, so the misspelt include entry is the one thing wrong with this
    // task.
    QDir().mkpath(QString::fromStdString(target));
    home.writeTask(QStringLiteral("Typo"), "[Parameters]\nArcName=Typo\nTargetPath=" + target +
                                               "\n[Include]\n0=~" + typo + "\n");
    const auto run = test::runProcess(test::binPath("vst-cli").string(),
                                      {"run", "Typo", "--home", home.data().toStdString()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Nothing on disk matches the include entry \"" + typo + "\""),
              std::string::npos)
        << run.output;
}

TEST(CliZipCreate, MissingPathExitsWithOneAndWritesNothing) {
    test::IsolatedHome home;
    home.writeSettings();
    const std::string archive = (home.dir() / "new.zip").string();
    const auto create =
        test::runProcess(test::binPath("vst-cli").string(),
                         {"zip", "create", archive, (home.dir() / "no/such").string()});
    EXPECT_EQ(create.exitCode, 1) << create.output;
    // The needle is just the end of the path, since the part before it depends on where the test
    // home lies.
    EXPECT_NE(create.output.find("no/such: no such file or folder"), std::string::npos)
        << create.output;
    // A failed create must not leave an empty or partial archive behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(archive)));
}

} // namespace
} // namespace vst
