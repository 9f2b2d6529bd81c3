/*
 * Runs whole backups through the BackupRun fixture and checks what they leave behind: the archive,
 * the copies, the log lines, the stored task file and the returned result. A test adjusts the
 * task, the options or the host, calls run(), and then reads the results back, often with outside
 * tools such as unzip or Python so that the archive is not judged by the code that wrote it.
 * Failures are provoked through the host, which acts when a chosen file is reported, and that
 * needs its fileProgress switched on. Where a test runs twice, it removes the log in between if
 * the later checks must see the second run alone.
 */
#include "RunFixture.h"

#include "HtmlLog.h"
#include "PluginTestSupport.h"
#include "RecordingUi.h"
#include "ZipArchiver.h"
#include "ZipTools.h"

#include <algorithm>
#include <filesystem>

namespace vst {
namespace {

using test::BackupRun;
using test::LogLine;
using test::logLines;

TEST_F(BackupRun, PacksCopiesAndLogsARegularRun) {
    const QString copies = root("copies");
    QDir().mkpath(copies);
    qputenv("VST_TEST_COPIES", copies.toUtf8());
    // The first entry must be expanded from the environment. The second names a folder that does
    // not exist, which costs a warning in the log but leaves the result at Success.
    task.CopyTo = {QStringLiteral("%VST_TEST_COPIES%"), root("missing")};

    EXPECT_EQ(run(), QStringLiteral("Success"));

    const auto check = test::unzipTest(archive().toStdString());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto list = test::runProcess("unzip", {"-Z1", archive().toStdString()});
    // Entries are stored without the leading slash, so /x/src/a.txt is listed as x/src/a.txt.
    const std::string base = source.mid(1).toStdString();
    // Comparing the whole listing also shows that nothing else from the tree was packed.
    EXPECT_EQ(list.output, base + "/a.txt\n" + base + "/sub/\n" + base + "/sub/c.txt\n");
    EXPECT_TRUE(QFile::exists(copies + QStringLiteral("/Docs2024-03-05.zip")));
    EXPECT_EQ(task.CopyTo.first(),
              QStringLiteral("%VST_TEST_COPIES%")); // the task's list is untouched

    // The number is the level of the line: 0 for progress, 1 for a warning, 2 for a failure. The
    // lines are compared in order, so the copies must follow the finished backup and keep the
    // order of CopyTo.
    const std::vector<LogLine> expected = {
        {0, QStringLiteral("        Backup \"Docs\" started.")},
        {0, QStringLiteral("        Task: \"Docs\". Backup done. No errors.")},
        {0, QStringLiteral("Task: \"Docs\".         \"Send to\" started \"%1\".").arg(copies)},
        {0,
         QStringLiteral("Task: \"Docs\".         \"Send to\" finished. Path: \"%1\".").arg(copies)},
        {0, QStringLiteral("Task: \"Docs\".         \"Send to\" started \"%1\".")
                .arg(root("missing"))},
        {1, QStringLiteral(
                "Task: \"Docs\".         The destination folder doesn't exist. Path : \"%1\".")
                .arg(root("missing"))},
    };
    EXPECT_EQ(logLines(), expected);

    // Loaded into a fresh object, so these checks see what the run saved to disk and not what is
    // left in memory.
    TTask stored(QStringLiteral("Docs"));
    stored.LoadFromFile();
    EXPECT_EQ(stored.PResult, QStringLiteral("Success"));
    EXPECT_EQ(stored.PDateTime.date(), QDate(2024, 3, 5));
    EXPECT_EQ(task.Vars.GetVar(QStringLiteral("Sys_arc_name")),
              QStringLiteral("Docs2024-03-05.zip"));
    EXPECT_EQ(task.Vars.GetVar(QStringLiteral("Sys_full_arc_name")), archive());
}

// The row follows every packed file only while the host asks for it (a shown task view);
// the registry lets go of the worker's task at its end.
TEST_F(BackupRun, RowHearsOfEachFileOnlyWhenTheHostAsks) {
    for (const bool wanted : {false, true}) {
        // Cleared for each pass, or details from one pass could answer for the next.
        host.details.clear();
        host.fileProgress = wanted;
        ASSERT_EQ(run(), QStringLiteral("Success"));
        const bool fileShown =
            std::any_of(host.details.begin(), host.details.end(), [](const QString& detail) {
                return detail.endsWith(QStringLiteral("/a.txt"));
            });
        EXPECT_EQ(fileShown, wanted);
        EXPECT_EQ(runs.Worker(task), nullptr);
    }
}

// A log that refuses entries (a folder stands at its name) hides nothing: every line still
// reaches the host, with one line saying the log cannot be written and one that it cannot
// be shortened.
TEST_F(BackupRun, UnwritableLogIsSaidBesideTheRunsLines) {
    ASSERT_TRUE(QDir().mkpath(LogFile()));
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const auto& logged = host.logged;
    // Exactly one, although several lines of the run could not be written: the complaint is not
    // repeated for each.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), LogLine{2, LogNotWritten()}), 1);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), LogLine{1, LogNotTrimmed()}), 1);
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         LogLine{0, QStringLiteral("        Backup \"Docs\" started.")}),
              1);
}

TEST_F(BackupRun, MissingBackupDirectoryEndsWithErrors) {
    // The folder is never created, so the run has no place for its archive.
    task.TargetPath = root("nowhere");
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    TTask stored(QStringLiteral("Docs"));
    stored.LoadFromFile();
    EXPECT_EQ(stored.PResult, QStringLiteral("Errors"));
    const auto lines = logLines();
    // Guards lines.back(), which must not be called on an empty list.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().level, 2);
}

TEST_F(BackupRun, FailedRunKeepsThePreviousArchiveOfTheSameName) {
    // Gives the archive the plain name Docs.zip, so the second run aims at the same file as the
    // first.
    task.DTFormat = 0;
    const QString previous = target + QStringLiteral("/Docs.zip");
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const auto before = test::readFile(previous.toStdString());
    task.Exclude = {QStringLiteral("[bad")}; // a mask the engine cannot use
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_EQ(test::readFile(previous.toStdString()), before);
    // Hidden files are listed too, so a leftover temporary file of the failed run would show up.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Docs.zip")});
}

TEST_F(BackupRun, ArchivesInsideTheIncludedFolderAreNotPackedAgain) {
    // The archive folder lies inside the included tree, and its name holds brackets, which also
    // have a meaning in masks. The run must take the name literally to recognise its own archives.
    task.TargetPath = source + QStringLiteral("/arch[1]");
    task.DTFormat = 0;
    QDir().mkpath(task.TargetPath);
    ASSERT_EQ(run(), QStringLiteral("Success"));
    ASSERT_EQ(run(), QStringLiteral("Success")); // the first archive now lies in the tree
    const auto list = test::runProcess(
        "unzip", {"-Z1", (task.TargetPath + QStringLiteral("/Docs.zip")).toStdString()});
    EXPECT_EQ(list.output.find(".zip"), std::string::npos) << list.output;
    // Only the archives are left out; the folder that holds them is still packed.
    EXPECT_NE(list.output.find("arch[1]/"), std::string::npos) << list.output;
}

TEST_F(BackupRun, StoppedRunLeavesThePreviousArchiveAndRecordsErrors) {
    task.DTFormat = 0;
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const QString previous = target + QStringLiteral("/Docs.zip");
    const auto before = test::readFile(previous.toStdString());
    // The first run's lines go, so the loop at the end judges the stopped run alone.
    QFile::remove(LogFile());
    // With the tree changed, a second run that wrongly completed would give a different archive,
    // and the byte comparison would notice.
    home.dir().write("src/z.txt", "changed tree");
    // The stop comes when the host hears of a.txt, thus in the middle of packing. fileProgress
    // must be on, as files are not reported to the host otherwise.
    host.trigger = QStringLiteral("/a.txt");
    host.stopAtTrigger = true;
    host.fileProgress = true;
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_EQ(test::readFile(previous.toStdString()), before);
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Docs.zip")});
    TTask stored(QStringLiteral("Docs"));
    stored.LoadFromFile();
    EXPECT_EQ(stored.PResult, QStringLiteral("Errors"));
    for (const LogLine& line : logLines())
        EXPECT_NE(line.level, 2) << line; // a stop is not a failure to report
}

TEST_F(BackupRun, SingleIncludeEntryWithAMask) {
    home.dir().write("src/report.doc", "doc");
    home.dir().write("src/sub/deep.doc", "doc");
    task.Include = {source + QStringLiteral("/*.doc")};
    // Keeps the mask to the top folder: report.doc is packed, while sub/deep.doc, which matches as
    // well, is not.
    task.NotSubDir = true;
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const auto list = test::runProcess("unzip", {"-Z1", archive().toStdString()});
    // The file is the whole listing, so a mask entry brings no folder entries with it.
    EXPECT_EQ(list.output, source.mid(1).toStdString() + "/report.doc\n");
}

// A.txt and a.txt, Dir/f and dir/f are four files on Linux: the backup keeps all of them,
// the log says nothing is missing, and a restore gives back every byte.
TEST_F(BackupRun, NamesThatDifferOnlyInCaseAreAllBackedUpAndRestored) {
    // These stand beside a.txt and sub/c.txt, which the tree already holds. The contents differ,
    // so a mix-up between two spellings shows in the bytes.
    home.dir().write("src/A.txt", "upper case");
    home.dir().write("src/Dir/f", "in Dir");
    home.dir().write("src/dir/f", "in dir");
    home.dir().write("src/sub/C.txt", "GAMMA");
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const auto unzip = test::unzipTest(archive().toStdString());
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    // A second reader, independent of unzip, has to accept the archive too.
    const auto python = test::pythonZipTest(archive().toStdString());
    EXPECT_EQ(python.exitCode, 0) << python.output;

    const std::filesystem::path restore = home.dir() / "restore";
    TZipArchiver zip;
    zip.FileName = archive().toStdString();
    zip.BaseDir = restore.string();
    zip.Open(ZipOpenMode::ReadOnly);
    zip.ExtractMatching("*.*", 0x28BF);
    zip.Close();

    const std::filesystem::path from = source.toStdString();
    std::vector<std::string> compared;
    for (const auto& file : std::filesystem::recursive_directory_iterator(from)) {
        if (!file.is_regular_file() || file.path().extension() == ".tmp")
            continue;
        // Entries keep the full path without its root, so /x/src/a.txt comes back as
        // restore/x/src/a.txt.
        const std::filesystem::path back = restore / file.path().relative_path();
        EXPECT_EQ(test::readFile(back), test::readFile(file.path())) << back;
        compared.push_back(file.path().lexically_relative(from).string());
    }
    // Directory iteration has no fixed order. Sorting is by byte value, which puts the upper-case
    // names first.
    std::sort(compared.begin(), compared.end());
    // The loop alone would pass if the source tree had lost files; the fixed list makes sure that
    // all six were compared.
    EXPECT_EQ(compared, (std::vector<std::string>{"A.txt", "Dir/f", "a.txt", "dir/f", "sub/C.txt",
                                                  "sub/c.txt"}));
}

struct PolicyCase {
    // The text stored under opt::IsError, which chooses what the run does with a file it cannot
    // read.
    const char* policy;
    int failures; // level-2 lines, each a counted failure
};

class BackupPolicy : public BackupRun, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(BackupPolicy, UnreadableFileIsCountedLoggedAndTheRunEndsWithErrors) {
    // The file has to exist when the run starts. By the time its turn comes, after a.txt has been
    // reported, it can no longer be opened.
    home.dir().write("src/sub/victim.txt", "soon gone");
    host.trigger = QStringLiteral("/a.txt");
    host.victim = source + QStringLiteral("/sub/victim.txt");
    host.fileProgress = true; // the trigger is a file reported to the task's row
    options.Set(opt::IsError, QString::fromLatin1(GetParam().policy));
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    int failures = 0;
    for (const LogLine& line : logLines())
        if (line.level == 2)
            ++failures;
    // Skip logs the file once. Retry logs the first attempt and every repeat, which makes 1 +
    // MaxRetries lines.
    EXPECT_EQ(failures, GetParam().failures);
    const auto lines = logLines();
    // The closing line carries the same number as the level-2 lines, but has level 1 itself.
    const QString done = QStringLiteral("        Task: \"Docs\". Backup done. Errors. Count: %1.")
                             .arg(GetParam().failures);
    EXPECT_NE(std::find(lines.begin(), lines.end(), LogLine{1, done}), lines.end());
    // The failed file costs only itself; the archive is still complete and readable.
    EXPECT_EQ(test::unzipTest(archive().toStdString()).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Policies, BackupPolicy,
                         ::testing::Values(PolicyCase{"2", 1}, // Skip
                                           PolicyCase{
                                               "3", 1 + TArcThread::MaxRetries})); // Retry gives up

// The failure line of a file, word for word.
QString fileFailureLine(const QString& victim) {
    // The quotes are written as &quot; because the log is HTML. The question put to the user holds
    // the same message with plain quotes.
    return QStringLiteral("        Internal error: 33        Code: 12        Error: Cannot open "
                          "file &quot;%1&quot;.")
        .arg(victim);
}

struct StopCase {
    const char* policy;
    UiPort::FailureAnswer answer; // what the Query box answers
    // Whether a question is expected. Policy "1" stops without one, so the answer in that case
    // plays no part.
    bool asked;
};

class BackupStopPolicy : public BackupRun, public ::testing::WithParamInterface<StopCase> {};

// Stop, or Abort in the Query box: the archive is rolled back to empty, the failure counted,
// the run goes on to "Send to" (with the empty archive) and ends with errors.
TEST_P(BackupStopPolicy, FailedFileEmptiesTheArchiveAndTheRunGoesOn) {
    // Gives the prepared answer and records each question, so the test can tell whether and what
    // the run asked.
    test::RecordingUi ui(false, GetParam().answer);
    const QString copies = root("copies");
    QDir().mkpath(copies);
    task.CopyTo = {copies};
    home.dir().write("src/sub/victim.txt", "soon gone");
    host.trigger = QStringLiteral("/a.txt");
    host.victim = source + QStringLiteral("/sub/victim.txt");
    host.fileProgress = true;
    options.Set(opt::IsError, QString::fromLatin1(GetParam().policy));
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_EQ(ui.questions.size(), GetParam().asked ? 1 : 0);
    if (GetParam().asked) {
        EXPECT_EQ(ui.questions.first(), QStringLiteral("Cannot open file \"%1\"").arg(host.victim));
    }
    // Python counts the entries because unzip treats an archive without entries as a problem,
    // while zipfile opens it and reports 0.
    EXPECT_EQ(test::runProcess(
                  "python3",
                  {"-c", "import sys,zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))",
                   archive().toStdString()})
                  .output,
              "0\n");
    // One failure line only: the run does not go on to other files after the stop, yet both "Send
    // to" lines follow.
    const std::vector<LogLine> expected = {
        {0, QStringLiteral("        Backup \"Docs\" started.")},
        {2, fileFailureLine(host.victim)},
        {1, QStringLiteral("        Task: \"Docs\". Backup done. Errors. Count: 1.")},
        {0, QStringLiteral("Task: \"Docs\".         \"Send to\" started \"%1\".").arg(copies)},
        {0,
         QStringLiteral("Task: \"Docs\".         \"Send to\" finished. Path: \"%1\".").arg(copies)},
    };
    EXPECT_EQ(logLines(), expected);
    EXPECT_TRUE(QFile::exists(copies + QStringLiteral("/Docs2024-03-05.zip")));
}

INSTANTIATE_TEST_SUITE_P(Policies, BackupStopPolicy,
                         ::testing::Values(StopCase{"1", UiPort::FailureAnswer::Ignore, false},
                                           StopCase{"0", UiPort::FailureAnswer::Abort, true}));

struct QueryCase {
    UiPort::FailureAnswer answer;
    // Expected number of questions and of failure lines alike, since each failed attempt brings
    // one of both.
    int failures;
};

class BackupQueryPolicy : public BackupRun, public ::testing::WithParamInterface<QueryCase> {};

// Query asks about every failed file; Ignore leaves it out, Retry tries again.
TEST_P(BackupQueryPolicy, AnswerDecidesWhatHappensToTheFile) {
    test::RecordingUi ui(false, GetParam().answer);
    home.dir().write("src/sub/victim.txt", "soon gone");
    host.trigger = QStringLiteral("/a.txt");
    host.victim = source + QStringLiteral("/sub/victim.txt");
    host.fileProgress = true;
    options.Set(opt::IsError, QStringLiteral("0"));
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    // With Retry as the constant answer the questions still come to an end, after the first
    // attempt and MaxRetries repeats. With Ignore there is a single one.
    EXPECT_EQ(ui.questions.size(), GetParam().failures);
    const auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), LogLine{2, fileFailureLine(host.victim)}),
              GetParam().failures);
    const auto list = test::runProcess("unzip", {"-Z1", archive().toStdString()});
    EXPECT_NE(list.output.find("/a.txt"), std::string::npos) << list.output; // the rest is packed
}

INSTANTIATE_TEST_SUITE_P(Answers, BackupQueryPolicy,
                         ::testing::Values(QueryCase{UiPort::FailureAnswer::Ignore, 1},
                                           QueryCase{UiPort::FailureAnswer::Retry,
                                                     1 + TArcThread::MaxRetries}));

TEST_F(BackupRun, FailedBackupStepSkipsStageFour) {
    test::PluginFolder folder;
    folder.add("answer1");
    const TPluginsList plugins = folder.load();
    // Makes the backup step fail, so the plug-in must leave no line in the log.
    task.TargetPath = root("nowhere");
    EXPECT_EQ(run(true, &plugins), QStringLiteral("Errors"));
    for (const LogLine& line : logLines())
        EXPECT_FALSE(line.text.contains(QStringLiteral("answer1"))) << line;
    // The counterpart that gives the first half its meaning: without it, a plug-in that never runs
    // at all would pass too.
    task.TargetPath = target; // the same plug-in runs at stage 4 of a good run
    QFile::remove(LogFile());
    EXPECT_EQ(run(true, &plugins), QStringLiteral("Success"));
    EXPECT_EQ(logLines().back(),
              (LogLine{0, QStringLiteral("        Plugin: \"answer1\". Task: \"Docs\". burned")}));
}

TEST_F(BackupRun, ReserveBackupLeavesTheCollectionUntrimmed) {
    // A limit of 0 leaves no room for older archives, so trimming must remove old.zip whenever it
    // takes place.
    task.MaxSize = 0;
    QFile old(target + QStringLiteral("/old.zip"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // With false the run is a reserve backup: it packs as usual but deletes nothing. The run with
    // true that follows, under the same limit, does trim.
    EXPECT_EQ(run(false), QStringLiteral("Success"));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/old.zip")));
    EXPECT_EQ(run(true), QStringLiteral("Success"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/old.zip")));
    EXPECT_TRUE(QFile::exists(archive())); // the new archive survives a limit of 0
}

TEST_F(BackupRun, PluginErrorsAreLoggedAndTurnTheResultToErrors) {
    test::PluginFolder folder;
    // A mix of plug-ins that succeed and fail, to show that one failure does not keep the others
    // from being called and that errors are added up.
    folder.add("answer1").add("answer3").add("answer3b").add("class2");
    const TPluginsList plugins = folder.load();
    EXPECT_EQ(run(true, &plugins), QStringLiteral("Errors"));
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 4u);
    // The sum comes last and as a warning, while a plug-in's own failure is logged at level 2.
    EXPECT_EQ(lines.back(), (LogLine{1, QStringLiteral("        Plug-Ins. Errors: 2.")}));
    const auto has = [&](const LogLine& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(
        has({2, QStringLiteral("        Plugin: \"answer3\". Task: \"Docs\". drive missing")}));
    EXPECT_TRUE(has({0, QStringLiteral("        Plugin: \"answer1\". Task: \"Docs\". burned")}));
    EXPECT_EQ(test::unzipTest(archive().toStdString()).exitCode, 0); // the archive itself is fine

    // A reserve backup calls no plug-in.
    QFile::remove(LogFile());
    // The same plug-ins that led to Errors above are passed again, so Success here shows they were
    // left alone.
    EXPECT_EQ(run(false, &plugins), QStringLiteral("Success"));
    for (const LogLine& line : logLines())
        EXPECT_FALSE(line.text.contains(QStringLiteral("Plugin:")));
}

} // namespace
} // namespace vst
