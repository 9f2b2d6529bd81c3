// What a run must never do quietly: pack without the task's password, call an empty or
// partial backup a success, flood the log on a full disk, run twice for one time, or
// leave its own leftovers behind.

#include "RunFixture.h"

#include "ArchiveNaming.h"
#include "FaultInjection.h"
#include "FileLock.h"
#include "PluginTestSupport.h"
#include "Process.h"
#include "Scheduler.h"
#include "ZipTools.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace vst {
namespace {

using test::BackupRun;
using test::LogLine;
using test::logLines;

bool hasLine(const LogLine& line) {
    const auto lines = logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int countLevel(int level) {
    const auto lines = logLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const LogLine& l) { return l.level == level; }));
}

class RunSafety : public BackupRun {
protected:
    // A first good run, so that there is a previous archive of the same name to keep.
    std::string makePrevious() {
        task.DTFormat = 0;
        EXPECT_EQ(run(), QStringLiteral("Success"));
        QFile::remove(LogFile());
        return test::readFile(previous().toStdString());
    }
    QString previous() const { return target + QStringLiteral("/Docs.zip"); }
    QStringList targetFiles() const {
        return QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(RunSafety, UnreadablePasswordFailsTheRunAndWritesNoArchive) {
    const std::string before = makePrevious();
    const std::string sealed = "vstsealed1:" + QByteArray(60, 'x').toBase64().toStdString();
    home.writeTask(QStringLiteral("Docs"),
                   "[Parameters]\nArcName=Docs\nDTFormat=0\nTargetPath=" + target.toStdString() +
                       "\nPassword=" + sealed + "\n[Include]\n0=~" + source.toStdString() + "\n");
    task.LoadFromFile();
    ASSERT_TRUE(task.PasswordUnreadable());
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_EQ(test::readFile(previous().toStdString()), before);
    EXPECT_EQ(targetFiles(), QStringList{QStringLiteral("Docs.zip")});
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_TRUE(lines[0].text.startsWith(QStringLiteral(
        "        Task: \"Docs\". Backup failed: the task's password cannot be read (")))
        << lines[0];
    EXPECT_TRUE(lines[0].text.endsWith(QStringLiteral("): set it again"))) << lines[0];
}

TEST_F(RunSafety, IncludeEntryMatchingNothingIsAWarningAndAFailure) {
    const QString missing = root("unmounted/drive");
    task.Include = {source, missing};
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_TRUE(hasLine(
        {1,
         QStringLiteral("        Task: \"Docs\". Nothing on disk matches the include entry \"%1\".")
             .arg(missing)}));
    EXPECT_TRUE(
        hasLine({1, QStringLiteral("        Task: \"Docs\". Backup done. Errors. Count: 1.")}));
    EXPECT_EQ(test::unzipTest(archive().toStdString()).exitCode, 0); // what exists is still packed
}

// A path component that is a file cannot be listed, for root too.
TEST_F(RunSafety, FolderThatCannotBeListedIsAWarningAndAFailure) {
    const QString blocked = source + QStringLiteral("/a.txt/inner");
    task.Include = {source, blocked + QStringLiteral("/*.doc")};
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_TRUE(hasLine(
        {1, QStringLiteral(
                "        Task: \"Docs\". The folder \"%1\" cannot be read: Not a directory.")
                .arg(blocked)}))
        << ::testing::PrintToString(logLines());
}

TEST_F(RunSafety, BackupOfNothingKeepsThePreviousArchive) {
    const std::string before = makePrevious();
    const QString typo = root("scr");
    task.Include = {typo};
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_EQ(test::readFile(previous().toStdString()), before);
    EXPECT_EQ(targetFiles(), QStringList{QStringLiteral("Docs.zip")});
    const std::vector<LogLine> expected = {
        {0, QStringLiteral("        Backup \"Docs\" started.")},
        {1,
         QStringLiteral("        Task: \"Docs\". Nothing on disk matches the include entry \"%1\".")
             .arg(typo)},
        {1, QStringLiteral("        Task: \"Docs\". The new archive holds no file: the previous "
                           "archive \"%1\" is kept.")
                .arg(previous())},
        {1, QStringLiteral("        Task: \"Docs\". Backup done. Errors. Count: 1.")},
    };
    EXPECT_EQ(logLines(), expected);
}

// The guard above must not keep an old archive over a new one that holds files: a task
// whose archive name repeats (no date, or two runs in one day) gets the new backup.
TEST_F(RunSafety, NewArchiveWithFilesReplacesThePreviousOfTheSameName) {
    makePrevious();
    home.dir().write("src/added.txt", "written after the first run");
    EXPECT_EQ(run(), QStringLiteral("Success"));
    const test::ProcessResult names = test::runProcess("unzip", {"-Z1", previous().toStdString()});
    EXPECT_NE(names.output.find("/src/added.txt\n"), std::string::npos) << names.output;
    EXPECT_EQ(test::unzipTest(previous().toStdString()).exitCode, 0);
    EXPECT_EQ(countLevel(1), 0) << ::testing::PrintToString(logLines());
}

// The archive's file system fills up: one clear line, the run ends at once with errors,
// and the previous archive stays, whatever the policy for single files.
class FullDisk : public RunSafety, public ::testing::WithParamInterface<const char*> {};

TEST_P(FullDisk, EndsTheRunWithOneLineAndKeepsThePreviousArchive) {
    const std::string before = makePrevious();
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (int i = 0; i < 40; ++i) {
        for (char& byte : noise)
            byte = static_cast<char>(generator.generate());
        home.dir().write(("src/noise" + std::to_string(i) + ".bin").c_str(), noise.toStdString());
    }
    options.Set(opt::IsError, QString::fromLatin1(GetParam()));
    QString result;
    {
        const test::FileSizeLimit limit(1024 * 1024); // far below the 10 MiB the archive needs
        result = run();
    }
    EXPECT_EQ(result, QStringLiteral("Errors"));
    EXPECT_EQ(test::readFile(previous().toStdString()), before);
    EXPECT_EQ(targetFiles(), QStringList{QStringLiteral("Docs.zip")});
    const auto lines = logLines();
    ASSERT_EQ(countLevel(2), 1) << ::testing::PrintToString(lines);
    const auto failed =
        std::find_if(lines.begin(), lines.end(), [](const LogLine& l) { return l.level == 2; });
    EXPECT_TRUE(failed->text.startsWith(
        QStringLiteral("        Task: \"Docs\". Backup failed: No room to write &quot;")))
        << *failed;
    EXPECT_TRUE(failed->text.endsWith(QStringLiteral("&quot;: File too large"))) << *failed;
}

INSTANTIATE_TEST_SUITE_P(Policies, FullDisk, ::testing::Values("2", "3"));

TEST_F(RunSafety, StartRefusedByTheLockCountsForTheScheduledTime) {
    FileLock other(TasksFolder() + QStringLiteral("/.Docs.lock"));
    ASSERT_EQ(other.TryLock(), FileLock::State::Locked); // as vst-cli run of the same task would
    auto line = std::make_unique<TSheldueLine>();
    line->Time = CurrentDateTime().time().addSecs(-60);
    TSheldueLine& first = task.AddScheduleLine(*line);
    const QDateTime now = CurrentDateTime();
    ASSERT_TRUE(IsDue(task, 0, now));

    QString result;
    TArcThread* worker = StartRun(&first, task, true, environment());
    const QObject here; // the result is delivered on this thread
    QObject::connect(worker, &TArcThread::RunFinished, &here,
                     [&](const QString& r) { result = r; });
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return !result.isEmpty() && !runs.IsBusy(task); }));
    EXPECT_EQ(result, QStringLiteral("Errors"));
    EXPECT_FALSE(IsDue(task, 0, CurrentDateTime())); // no retry on the next ticks
    const std::vector<LogLine> expected = {
        {1, QStringLiteral(
                "        Task: \"Docs\". Not started: the task is running in another process. "
                "This time counts as done.")}};
    EXPECT_EQ(logLines(), expected);
    EXPECT_FALSE(QFile::exists(archive()));
}

TEST_F(RunSafety, LockThatCannotBeMadeSaysWhy) {
    const QString lockPath = TasksFolder() + QStringLiteral("/.Docs.lock");
    ASSERT_TRUE(QDir().mkpath(lockPath)); // a folder where the lock file belongs
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    const std::vector<LogLine> expected = {
        {2, QStringLiteral("        Task: \"Docs\". Backup failed: cannot create the lock file %1: "
                           "Is a directory")
                .arg(lockPath)}};
    EXPECT_EQ(logLines(), expected);
}

// The lock lives beside the task file, so only the file itself is made read-only: a
// read-only bind mount of the file, which needs root.
TEST_F(RunSafety, UnwritableTaskFileIsLoggedAndTheBackupStillRuns) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a single read-only file needs a bind mount";
    const test::ReadOnlyFolder readOnly(task.FileName());
    if (!readOnly.active())
        GTEST_SKIP() << "no bind mount here";
    run();
    EXPECT_EQ(test::unzipTest(archive().toStdString()).exitCode, 0);
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].text.startsWith(
        QStringLiteral("        Task: \"Docs\". The task file cannot be written: ")))
        << lines[0];
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(task.PDateTime.date(), QDate(2024, 3, 5)); // the scheduler still sees the start
}

TEST_F(RunSafety, LeftoversOfKilledRunsOfThisTaskAreRemoved) {
    const QString copies = root("copies");
    QDir().mkpath(copies);
    task.CopyTo = {copies};
    const QStringList ours = {target + QStringLiteral("/.Docs2024-01-01.zip.partial"),
                              copies + QStringLiteral("/.Docs2024-01-01.zip.Ab3xZ9")};
    const QStringList others = {target + QStringLiteral("/.Other2024-01-01.zip.partial"),
                                target + QStringLiteral("/.Docs2024-01-01.zip.partial.keep"),
                                copies + QStringLiteral("/Docs2024-01-01.zip")};
    for (const QString& file : ours + others) {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(run(), QStringLiteral("Success"));
    for (const QString& file : ours) {
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
        EXPECT_TRUE(hasLine(
            {0, QStringLiteral(
                    "        Task: \"Docs\". Removed \"%1\", left over by an unfinished run.")
                    .arg(file)}));
    }
    for (const QString& file : others)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

// A "Send to" copy that fails makes the run's result "Errors"; the described line says why.
TEST_F(RunSafety, FailedSendToCopyMakesTheResultErrorsAndSaysWhy) {
    const QString copies = root("copies");
    QDir().mkpath(copies);
    task.CopyTo = {copies};
    const test::ReadOnlyFolder readOnly(copies);
    if (!readOnly.active())
        GTEST_SKIP() << "no way to make a read-only folder here";
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    // Mode 0555 for a user, a read-only mount for root.
    const auto failed = [&](int error) {
        return LogLine{2, QStringLiteral("Task: \"Docs\".         Copying. Error. Path : \"%1\". "
                                         "Reason: %2.")
                              .arg(copies, QString::fromLocal8Bit(std::strerror(error)))};
    };
    EXPECT_TRUE(hasLine(failed(EACCES)) || hasLine(failed(EROFS)))
        << ::testing::PrintToString(logLines());
}

// With one include entry the engine is given its folder as the base: a sub-folder that
// cannot be read is still named, not the include entry.
TEST_F(RunSafety, UnreadableSubFolderOfASingleIncludeIsNamed) {
    const QString sub = source + QStringLiteral("/sub");
    if (::geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(sub, {}));
    } else {
        // Root reads through modes; a folder whose path is longer than the system allows
        // cannot be opened by its path either. Made one level at a time from inside.
        const std::string name(200, 'd');
        ASSERT_EQ(::chdir(QFile::encodeName(sub).constData()), 0);
        for (qsizetype length = sub.size(); length <= PATH_MAX; length += 201)
            ASSERT_TRUE(::mkdir(name.c_str(), 0700) == 0 && ::chdir(name.c_str()) == 0);
        ASSERT_EQ(::chdir("/"), 0);
    }
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    const QString named =
        QStringLiteral("        Task: \"Docs\". The folder \"%1").arg(sub); // not the entry alone
    const auto lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LogLine& line) {
        return line.level == 1 && line.text.startsWith(named) &&
               line.text.contains(QStringLiteral("\" cannot be read: "));
    })) << ::testing::PrintToString(lines);
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // rm walks any depth by descriptors; the temporary folder's cleanup goes by paths.
    test::runProcess("rm", {"-rf", QFile::encodeName(sub).toStdString()});
}

TEST_F(RunSafety, EverySizeLimitDeletionIsLogged) {
    task.MaxSize = 0;
    const QString foreign = target + QStringLiteral("/not-ours.zip");
    home.dir().write("out/not-ours.zip", "someone else's");
    EXPECT_EQ(run(), QStringLiteral("Success"));
    EXPECT_FALSE(QFile::exists(foreign));
    EXPECT_TRUE(hasLine(
        {0, QStringLiteral("        Task: \"Docs\". Size limit: deleted \"%1\".").arg(foreign)}));
}

} // namespace
} // namespace vst
