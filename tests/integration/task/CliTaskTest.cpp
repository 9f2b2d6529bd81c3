/*
 * Drives vst-cli as a separate process against an isolated home and checks its exit codes, its
 * output and the files it leaves behind. Commands mostly go through vstCli, which adds the home to
 * the arguments; tests then load the task file with TTask in their own process to see what was
 * really stored. The exit codes expected here follow one pattern: 0 for success, even with
 * warnings, 2 for a bad argument or an unknown task, and 1 when a valid request cannot be carried
 * out. Tests that touch the sealing key or the trash find them through the XDG variables of the
 * test process.
 */
#include "FileLock.h"
#include "IsolatedHome.h"
#include "Process.h"
#include "ProtectedValue.h"
#include "Task.h"
#include "TaskRules.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>

#include <gtest/gtest.h>

namespace vst {
namespace {

// Puts --home after the first two arguments, so {"trim", "Docs", "--dry-run"} becomes trim Docs
// --home DIR --dry-run. The caller must pass at least two arguments, because the insert position
// is begin() + 2. The vector is taken by value, so the caller's list stays as it was and can be
// used again.
test::ProcessResult vstCli(std::vector<std::string> args, const test::IsolatedHome& home) {
    args.insert(args.begin() + 2, {"--home", home.data().toStdString()});
    return test::runProcess(test::binPath("vst-cli").string(), args);
}

// GoogleTest builds a new fixture object for each TEST_F, so tasks and files made by one test are
// not seen by the next. Within a test the home is shared by all its vst-cli calls.
class CliTask : public ::testing::Test {
protected:
    // The same location in two string types: path() for command lines and file contents, qpath()
    // for comparison with the QString fields of a task.
    std::string path(const char* relative) const { return (home.dir() / relative).string(); }
    QString qpath(const char* relative) const { return QString::fromStdString(path(relative)); }

    test::IsolatedHome home;
};

TEST_F(CliTask, AddWritesATaskFileTheProgramLoads) {
    home.dir().mkdir("docs");
    home.dir().mkdir("pics");
    // Only the first line is the password, with its inner space kept; the second line is there to
    // show that it is left out.
    home.dir().write("pass.txt", "s3cret word\nsecond line\n");
    const auto add = vstCli({"task",
                             "add",
                             "my documents",
                             "--include",
                             path("docs"),
                             path("pics") + "/*.jpg",
                             "%HOME%/x",
                             "--exclude",
                             "*.tmp",
                             "~*",
                             "--target",
                             path("out"),
                             "--send-to",
                             path("usb"),
                             "--schedule",
                             "daily 02:30",
                             "--schedule",
                             "weekday 7 03:00:15",
                             "--schedule",
                             "monthly 31 04:00",
                             "--level",
                             "9",
                             "--max-size",
                             "2000",
                             "--password-file",
                             path("pass.txt")},
                            home);
    // A failed add leaves no file to read, so the test stops here and shows what the program
    // printed.
    ASSERT_EQ(add.exitCode, 0) << add.output;

    const QString file = home.tasks() + QStringLiteral("/my documents.ini");
    const std::string text = test::readFile(file.toStdString());
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << "the password is sealed";
    // On disk an entry has a "~" in front, which loading takes off again. That is why the exclude
    // mask "~*" below must come back with its own tilde intact.
    EXPECT_NE(text.find("[Include]\n0=~" + path("docs") + "\n"), std::string::npos) << text;

    TTask task(QStringLiteral("my documents"));
    task.LoadFromFile();
    // The file keeps the task name as typed, while the title used for archives is derived from it:
    // "my documents" gives "myDocuments".
    EXPECT_EQ(task.ArcName, QStringLiteral("myDocuments"));
    EXPECT_EQ(task.Include, (QStringList{qpath("docs"), qpath("pics") + QStringLiteral("/*.jpg"),
                                         QStringLiteral("%HOME%/x")}));
    EXPECT_EQ(task.Exclude, (QStringList{QStringLiteral("*.tmp"), QStringLiteral("~*")}));
    EXPECT_EQ(task.TargetPath, qpath("out"));
    EXPECT_TRUE(QFileInfo(qpath("out")).isDir())
        << "the backup directory is made as the dialog makes it";
    EXPECT_EQ(task.CopyTo, QStringList{qpath("usb")});
    EXPECT_EQ(task.CompressionLevel, 9);
    EXPECT_EQ(task.MaxSize, 2000u);
    EXPECT_EQ(task.Password, QStringLiteral("s3cret word"));
    EXPECT_FALSE(task.IsWarning);
    // The loop below indexes three entries, so any other count has to end the test here.
    ASSERT_EQ(task.Schedule.size(), 3u);
    // One row for each --schedule option, in the order given. A zero marks a field the rule does
    // not use: "weekday 7 03:00:15" sets weekday 7 and leaves day 0, "monthly 31 04:00" sets day
    // 31 and leaves weekday 0.
    const struct {
        QTime time;
        int day, weekday;
    } expected[] = {{QTime(2, 30), 0, 0}, {QTime(3, 0, 15), 0, 7}, {QTime(4, 0), 31, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const TSheldueLine& line = *task.Schedule[i];
        EXPECT_TRUE(line.Enabled);
        EXPECT_EQ(line.Time, expected[i].time) << i;
        EXPECT_EQ(line.Day, expected[i].day) << i;
        EXPECT_EQ(line.Weekday, expected[i].weekday) << i;
        EXPECT_EQ(line.Month, 0) << i;
    }

    const auto show = vstCli({"task", "show", "my documents"}, home);
    ASSERT_EQ(show.exitCode, 0) << show.output;
    // The line ends are part of the match, so "Password: set\n" does not accept a line that goes
    // on after "set". Seconds are printed only where they were given: 02:30 stays short, 03:00:15
    // is shown in full.
    for (const char* line :
         {"Title: myDocuments\n", "Schedule: daily 02:30\n", "Schedule: weekday 7 03:00:15\n",
          "Schedule: monthly 31 04:00\n", "Password: set\n", "Last run: never\n"})
        EXPECT_NE(show.output.find(line), std::string::npos) << line << show.output;
    EXPECT_EQ(show.output.find("s3cret"), std::string::npos);
}

TEST_F(CliTask, AddTakesTheTemplateDefaultsAndADefaultBackupDirectory) {
    home.dir().mkdir("docs");
    // Must be written before the add, which takes its defaults from it. The command line gives
    // neither level nor size nor date format, so the values 3, 42 and 4 can only come from this
    // section.
    home.dir().write("data/vst.ini", "[Template]\nCompressionLevel=3\nMaxSize=42\nDTFormat=4\n");
    const auto add = vstCli({"task", "add", "Daily", "--include", path("docs")}, home);
    ASSERT_EQ(add.exitCode, 0) << add.output;
    TTask task(QStringLiteral("Daily"));
    task.LoadFromFile();
    EXPECT_EQ(task.CompressionLevel, 3);
    EXPECT_EQ(task.MaxSize, 42u);
    EXPECT_EQ(task.DTFormat, 4);
    // Without --target the backup directory is a folder under Archives in the data directory; it
    // is named after the title, which here equals the task name.
    EXPECT_EQ(task.TargetPath, home.data() + QStringLiteral("/Archives/Daily"));
    EXPECT_TRUE(task.Schedule.empty());
    EXPECT_TRUE(task.Password.isEmpty());
}

TEST_F(CliTask, AddRefusesBadInputNamingTheArgument) {
    home.dir().mkdir("docs");
    // An existing task for the uniqueness rule. The row below asks for "taken" in lower case and
    // is still refused, so names that differ only in case count as the same.
    home.writeTask(QStringLiteral("Taken"), "[Parameters]\n");
    const std::string docs = path("docs");
    // Each row holds what follows "task add" and a piece of the expected output, in most rows
    // starting with the argument at fault. Two rows may use the same arguments to check two parts
    // of one message, as the ones with the target "no/such" do: one missing folder level would be
    // created, two are refused.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"a:b", "--include", docs}, "NAME: A task name cannot contain the following characteres"},
        {{" ", "--include", docs}, "NAME: The task name cannot be empty!"},
        {{"taken", "--include", docs}, "NAME: A task name must be unique!"},
        {{"T"}, "--include: a task needs at least one folder or file to back up"},
        {{"T", "--include"}, "--include: needs at least one value"},
        {{"T", "--include", path("missing")},
         "--include: '" + path("missing") + "' does not exist"},
        {{"T", "--include", path("missing") + "/*.doc"}, "does not exist"},
        {{"T", "--include", docs, "--schedule", "weekday 8 03:00"},
         "--schedule: 'weekday 8 03:00' is not"},
        {{"T", "--include", docs, "--schedule", "daily 25:00"}, "--schedule: 'daily 25:00' is not"},
        {{"T", "--include", docs, "--schedule", "hourly"}, "--schedule: 'hourly' is not"},
        {{"T", "--include", docs, "--level", "10"}, "--level: '10' is not a level from 0 to 9"},
        {{"T", "--include", docs, "--max-size", "-1"},
         "--max-size: '-1' is not a size in megabytes"},
        {{"T", "--include", docs, "--target", path("no/such")},
         "--target: The destination folder doesn't exist!"},
        {{"T", "--include", docs, "--password-file", path("nofile")},
         "--password-file: cannot read"},
        {{"T", "--include", docs, "--frequency", "1"}, "unknown option '--frequency'"},
        {{"T", "--include", docs, "--aes"}, "--aes: needs a password (--password-file)"},
        {{".", "--include", docs}, "NAME: A task name cannot be \".\" or \"..\"!"},
        {{"..", "--include", docs}, "NAME: A task name cannot be \".\" or \"..\"!"},
        {{"two\nlines", "--include", docs}, "NAME: A task name cannot contain a line break"},
        {{"a\tb", "--include", docs}, "NAME: A task name cannot contain a line break"},
        {{std::string(300, 'n'), "--include", docs},
         "NAME: The task name is too long: 300 bytes, at most 200!"},
        {{"T", "--include", docs, "--title", "../x"},
         "--title: A task title cannot contain the following characteres"},
        {{"T", "--include", docs, "--target", " "},
         "--target: The destination folder doesn't exist! (no backup directory is given)"},
        {{"T", "--include", docs, "--target", path("no/such")},
         "more than one level of '" + path("no/such") + "' is missing"},
        {{"T", "--include", docs, "--verify", "yes"}, "--verify: takes no value"},
        {{"T", "--include", docs, "--keep-daily", "-1"},
         "--keep-daily: '-1' is not a count from 0 to 100000"},
        {{"T", "--include", docs, "--keep-weekly", "x"}, "--keep-weekly: 'x' is not a count"},
        {{"T", "--include", docs, "--keep-last"}, "--keep-last: takes exactly one value"},
    };
    // All rows run in the same home and many reuse the name "T". That works only while a refused
    // add writes nothing; a file left by one row would make later rows fail with the uniqueness
    // message instead of their own.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"task", "add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = vstCli(args, home);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
    // The task written at the start is the only file left after all the refusals.
    EXPECT_EQ(QDir(home.tasks()).entryList(QDir::Files), QStringList{QStringLiteral("Taken.ini")});
}

// --aes stores Encryption=1; without it the key stays out of the file, as before.
TEST_F(CliTask, AesIsAskedForWithAPassword) {
    home.dir().mkdir("docs");
    home.dir().write("pass.txt", "s3cret\n");
    // Both variants have a password, so the only difference between the two files and the two
    // listings is --aes.
    for (const bool aes : {true, false}) {
        const std::string name = aes ? "Strong" : "Plain";
        std::vector<std::string> args = {
            "task", "add", name, "--include", path("docs"), "--password-file", path("pass.txt")};
        if (aes)
            args.push_back("--aes");
        ASSERT_EQ(vstCli(args, home).exitCode, 0) << name;
        const std::string text = test::readFile(
            (home.tasks() + "/" + QString::fromStdString(name) + ".ini").toStdString());
        // Two checks, because the first alone would also pass for the plain task if the file held
        // "Encryption=0". The second makes sure the key is missing altogether.
        EXPECT_EQ(text.find("Encryption=1\n") != std::string::npos, aes) << text;
        EXPECT_EQ(text.find("Encryption") != std::string::npos, aes) << text;
        TTask task(QString::fromStdString(name));
        task.LoadFromFile();
        EXPECT_EQ(task.UsesAes(), aes);
        const auto show = vstCli({"task", "show", name}, home);
        EXPECT_NE(show.output.find(aes ? "Password: set (AES-256)\n" : "Password: set\n"),
                  std::string::npos)
            << show.output;
    }
}

// Names that differ only by spaces give one title: the second task would replace the
// first one's archives. Nothing is written for a refused task.
TEST_F(CliTask, TwoTasksNeverShareAnArchiveName) {
    home.dir().mkdir("docs");
    home.dir().mkdir("elsewhere");
    const std::string docs = path("docs");
    ASSERT_EQ(vstCli({"task", "add", "My Docs", "--include", docs}, home).exitCode, 0);
    // The rows depend on their order and on "My Docs" being added first. A clash needs both the
    // same title and the same folder: "MyDocs" is refused in the default folder but accepted with
    // "elsewhere", and "Mail" is accepted once its title is "MyDocs2". The third row shows that
    // neither the case of the title nor a slash at the end of the folder gets round the rule; as
    // the folder was given explicitly, the message names --target.
    const struct {
        std::vector<std::string> args;
        const char* refusal; // nullptr: added
    } cases[] = {
        {{"MyDocs", "--include", docs}, "NAME: The task \"My Docs\" already keeps its archives"},
        {{"Mail", "--include", docs, "--title", "MyDocs"},
         "NAME: The task \"My Docs\" already keeps its archives"},
        {{"Mail", "--include", docs, "--title", "mydocs", "--target",
          (home.data() + "/Archives/MyDocs/").toStdString()},
         "--target: The task \"My Docs\" already keeps its archives"},
        {{"MyDocs", "--include", docs, "--target", path("elsewhere")}, nullptr},
        {{"Mail", "--include", docs, "--title", "MyDocs2"}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"task", "add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = vstCli(args, home);
        EXPECT_EQ(result.exitCode, c.refusal ? 2 : 0) << result.output;
        if (c.refusal) {
            EXPECT_NE(result.output.find(c.refusal), std::string::npos) << result.output;
        }
    }
    // The names "MyDocs" and "Mail" were refused first and added later, so each must appear once.
    // Sorting by character code puts the space of "My Docs.ini" before the "D" of "MyDocs.ini",
    // whatever order the directory listing uses.
    QStringList files = QDir(home.tasks()).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{"Mail.ini", "My Docs.ini", "MyDocs.ini"}));
    // The task kept in "elsewhere" adds no folder here: "MyDocs" belongs to the first task and
    // "MyDocs2" to the last.
    EXPECT_EQ(QDir(home.data() + "/Archives").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"MyDocs", "MyDocs2"}));
}

// A REMOTE:PATH entry is kept as typed, as the dialog's field keeps it, and checked at
// once: a remote that does not answer is a warning, the task is still added.
TEST_F(CliTask, SendToKeepsRemoteTargetsAndWarnsAboutThoseThatDoNotAnswer) {
    if (QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty())
        GTEST_SKIP() << "rclone is not installed";
    home.dir().mkdir("docs");
    home.dir().mkdir("remote-root/vst");
    // Only the remote "loc" is defined, and it points at the local disk, so it answers without a
    // network. "dav" is left undefined on purpose to provoke the warning.
    home.dir().write("rclone.conf", "[loc]\ntype = local\n");
    // The environment belongs to the whole test process and would carry over into later tests, so
    // the old value is kept for restoring at the end.
    const QByteArray savedConfig = qgetenv("RCLONE_CONFIG");
    qputenv("RCLONE_CONFIG", QByteArray::fromStdString(path("rclone.conf")));
    // An entry without a colon is a local path and is stored as an absolute one: "usb" is resolved
    // against the current folder, which the started program shares with this test.
    const struct {
        std::string entry;
        QString stored;
        const char* warning; // nullptr: none
    } cases[] = {
        {"loc:" + path("remote-root/vst"), QString::fromStdString("loc:" + path("remote-root/vst")),
         nullptr},
        {"dav:vst/T2", "dav:vst/T2", "warning: dav:vst/T2: "},
        {"usb", QDir::currentPath() + "/usb", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "T" + std::to_string(++n);
        const auto add =
            vstCli({"task", "add", name, "--include", path("docs"), "--send-to", c.entry}, home);
        // The checks in this loop do not end the test when they fail, so the code that restores
        // RCLONE_CONFIG is still reached. An ASSERT here would skip it.
        EXPECT_EQ(add.exitCode, 0) << add.output;
        EXPECT_EQ(add.output.find("warning:") != std::string::npos, c.warning != nullptr)
            << add.output;
        if (c.warning) {
            EXPECT_NE(add.output.find(c.warning), std::string::npos) << add.output;
        }
        TTask task(QString::fromStdString(name));
        task.LoadFromFile();
        EXPECT_EQ(task.CopyTo, QStringList{c.stored});
    }
    // A null value means the variable was not set at all, which differs from set but empty; it is
    // removed then rather than set to an empty string.
    if (savedConfig.isNull())
        qunsetenv("RCLONE_CONFIG");
    else
        qputenv("RCLONE_CONFIG", savedConfig);
}

// Incremental and differential tasks need a name per run: coarser dates are refused with
// the format to choose; what is accepted is stored.
TEST_F(CliTask, ChainedTasksNeedADateWithMinutes) {
    home.dir().mkdir("docs");
    // The expected text comes from the program's own rule, so a change of wording needs no change
    // here. The result is dereferenced directly: mode 1 with format 3 has to remain a refused
    // pair. The check that follows makes sure the message really names a format to choose.
    const std::string naming = "--mode: " + ChainNamingProblem(1, 3)->toStdString();
    ASSERT_NE(naming.find("\"YYYY-MM-DD-HH-MM-SS\""), std::string::npos);
    struct Case {
        std::vector<std::string> options;
        std::string refusal; // empty: accepted
    };
    // One row gives --date-format before --mode, so the pair has to be judged after all options
    // are read and not as each one arrives. "yy-mm-dd-hh" shows that the hour alone is still too
    // coarse.
    const std::vector<Case> cases = {
        {{"--mode", "incremental", "--date-format", "YYYY-MM-DD"}, naming},
        {{"--mode", "differential", "--date-format", "yy-mm-dd-hh"}, naming},
        {{"--date-format", "none", "--mode", "incremental"}, naming},
        {{"--mode", "weekly"}, "--mode: 'weekly' is not full, incremental or differential"},
        {{"--mode", "incremental", "--chain-max", "0"}, "--chain-max: "},
        {{"--mode", "full", "--date-format", "YY-MM"}, ""},
        {{"--mode", "incremental", "--date-format", "YYYY-MM-DD-HH-MM-SS", "--full-every", "0",
          "--chain-max", "9"},
         ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Refused rows use up a number too, so the last of the seven rows is always T7, the task
        // loaded after the loop. Adding or moving rows means changing that name.
        const std::string name = "T" + std::to_string(++n);
        std::vector<std::string> args = {"task", "add", name, "--include", path("docs")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto add = vstCli(args, home);
        EXPECT_EQ(add.exitCode, c.refusal.empty() ? 0 : 2) << name << add.output;
        // For accepted rows the refusal is empty, and find("") returns 0, so this check passes and
        // the exit code above decides.
        EXPECT_NE(add.output.find(c.refusal), std::string::npos) << name << add.output;
    }
    TTask chained(QStringLiteral("T7"));
    chained.LoadFromFile();
    EXPECT_EQ(chained.Mode, 1);
    EXPECT_EQ(chained.DTFormat, 9);
    EXPECT_EQ(chained.FullEvery, 0);
    EXPECT_EQ(chained.ChainMax, 9);
}

// An empty password file would quietly make an unencrypted task.
TEST_F(CliTask, AnEmptyPasswordIsRefused) {
    home.dir().mkdir("docs");
    // The two files cover different cases: /dev/null has no line at all, while this one has an
    // empty first line with text after it, which must not be taken as the password instead.
    home.dir().write("empty-line.txt", "\nsecond line\n");
    for (const std::string& file : {std::string("/dev/null"), path("empty-line.txt")}) {
        const auto add =
            vstCli({"task", "add", "T", "--include", path("docs"), "--password-file", file}, home);
        EXPECT_EQ(add.exitCode, 2) << file;
        EXPECT_NE(add.output.find("--password-file: the first line of '" + file + "' is empty"),
                  std::string::npos)
            << add.output;
    }
    EXPECT_TRUE(QDir(home.tasks()).entryList(QDir::Files).isEmpty());
}

// The key that seals passwords cannot be read (a folder in its place) or made (the
// configuration folder is a file): reported, and nothing is written.
TEST_F(CliTask, AnUnusableKeyIsReportedAndNothingIsWritten) {
    home.dir().mkdir("docs");
    home.dir().write("pass.txt", "s3cret\n");
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // The steps run in this order on the same folder. The first puts a directory where the key
    // file belongs; the second has to clear the whole vestary folder before a plain file can take
    // its name.
    const std::function<void()> breakKey[] = {
        [&] { QDir().mkpath(config + "/vestary/secret.key"); },
        [&] {
            QDir(config + "/vestary").removeRecursively();
            QFile file(config + "/vestary");
            // ASSERT returns without a value, so it needs a function returning void, and a failure
            // leaves only this lambda: the loop below would go on with its checks.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        },
    };
    for (const auto& spoil : breakKey) {
        spoil();
        const auto add = vstCli(
            {"task", "add", "T", "--include", path("docs"), "--password-file", path("pass.txt")},
            home);
        // The arguments are in order but the work cannot be done, hence 1 and not 2.
        EXPECT_EQ(add.exitCode, 1) << add.output;
        EXPECT_NE(add.output.find("vst-cli task add: the password cannot be stored sealed: "),
                  std::string::npos)
            << add.output;
        EXPECT_TRUE(QDir(home.tasks()).entryList(QDir::Files).isEmpty());
        // The default backup directory must not appear either, so a failed add leaves no trace in
        // the data directory.
        EXPECT_FALSE(QFileInfo::exists(home.data() + "/Archives/T"));
    }
}

// "Password: none" would tell the user the archives are not encrypted.
TEST_F(CliTask, ShowSaysWhenThePasswordCannotBeReadAndWhetherArchivesAreVerified) {
    home.dir().mkdir("docs");
    home.dir().write("pass.txt", "s3cret\n");
    ASSERT_EQ(vstCli({"task", "add", "Sealed", "--include", path("docs"), "--password-file",
                      path("pass.txt"), "--verify"},
                     home)
                  .exitCode,
              0);
    ASSERT_EQ(vstCli({"task", "add", "Plain", "--include", path("docs")}, home).exitCode, 0);
    TTask sealed(QStringLiteral("Sealed"));
    sealed.LoadFromFile();
    EXPECT_TRUE(sealed.Verify);
    // The password was sealed with this key and stays in the task file, so from here on it is
    // present but cannot be opened. The task was loaded before this step, while the key still
    // existed.
    QFile::remove(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/vestary/secret.key");
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"Sealed", {"Password: set, but it cannot be read (", "Verify: yes\n"}},
        {"Plain", {"Password: none\n", "Verify: no\n"}},
    };
    for (const auto& c : cases) {
        const auto show = vstCli({"task", "show", c.name}, home);
        EXPECT_EQ(show.exitCode, 0) << show.output;
        for (const std::string& line : c.lines)
            EXPECT_NE(show.output.find(line), std::string::npos) << line << show.output;
    }
}

// An archive file of the given name whose modification time is the given one.
void writeArchive(const QString& path, const QDateTime& modified) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    // QFile buffers what is written. Without the flush the data would reach the disk on closing,
    // after the time was set, and the modification time would jump to the present.
    file.flush();
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// The rules given to "task add" are stored and shown; "trim --dry-run" names what the
// rules let go and deletes nothing, "trim" deletes exactly that.
TEST_F(CliTask, KeepRulesAreStoredShownAndTrimTheTaskArchives) {
    home.dir().mkdir("docs");
    ASSERT_EQ(vstCli({"task", "add", "Docs", "--include", path("docs"), "--target", path("out"),
                      "--keep-last", "1", "--keep-daily", "2", "--keep-monthly", "3"},
                     home)
                  .exitCode,
              0);
    TTask task(QStringLiteral("Docs"));
    task.LoadFromFile();
    // The order is last, daily, weekly, monthly. --keep-weekly was not given, so it is stored as 0
    // and the line shown below leaves it out.
    EXPECT_EQ(task.Keep, (KeepRules{1, 2, 0, 3}));
    const auto show = vstCli({"task", "show", "Docs"}, home);
    EXPECT_NE(show.output.find("Keep: last 1, daily 2, monthly 3\n"), std::string::npos)
        << show.output;

    // One archive a month (the default "YY-MM" names), and a foreign one.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList archives;
    // The index is the age in months: run in May 2024, archives[0] is Docs24-05.zip and
    // archives[4] is Docs24-01.zip. addMonths falls back to the last day of a shorter month, so no
    // month is skipped or named twice, even on the 31st.
    for (int month = 0; month < 5; ++month) {
        const QDateTime time = now.addMonths(-month);
        archives << qpath("out") + "/Docs" + time.toString(QStringLiteral("yy-MM")) + ".zip";
        writeArchive(archives.last(), time);
    }
    writeArchive(qpath("out/Photos.zip"), now.addYears(-1));
    // "Monthly 3" holds the archives with index 0, 1 and 2, and the last and daily rules pick only
    // from among these, so 3 and 4 go. The oldest is reported first, which is why 4 comes before
    // 3.
    const QString gone =
        QStringLiteral("Would delete %1 (keep rules)\nWould delete %2 (keep rules)\n")
            .arg(archives[4], archives[3]);
    const auto dry = vstCli({"trim", "Docs", "--dry-run"}, home);
    EXPECT_EQ(dry.exitCode, 0) << dry.output;
    EXPECT_EQ(QString::fromStdString(dry.output), gone);
    // Five archives of the task and the foreign one are all still there after the dry run.
    EXPECT_EQ(QDir(qpath("out")).entryList(QDir::Files).size(), 6);

    const auto trim = vstCli({"trim", "Docs"}, home);
    EXPECT_EQ(trim.exitCode, 0) << trim.output;
    // Comparing the whole output shows that the real run deletes the same files in the same order
    // as the dry run announced. replace() changes its string in place, so it works on a copy.
    EXPECT_EQ(QString::fromStdString(trim.output),
              QString(gone).replace(QStringLiteral("Would delete"), QStringLiteral("Deleted")));
    for (int month = 0; month < 5; ++month)
        EXPECT_EQ(QFileInfo::exists(archives[month]), month < 3) << month;
    EXPECT_TRUE(QFileInfo::exists(qpath("out/Photos.zip")));
    // A second pass finds nothing more, so trimming with unchanged rules settles after one run.
    EXPECT_EQ(vstCli({"trim", "Docs", "--dry-run"}, home).output, "Nothing to delete.\n");
    // A run holds the task's lock: trim waits for no run.
    FileLock running(home.tasks() + QStringLiteral("/.Docs.lock"));
    ASSERT_EQ(running.TryLock(), FileLock::State::Locked);
    const auto refused = vstCli({"trim", "Docs"}, home);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("is running now"), std::string::npos) << refused.output;
    // An unknown task is an argument error and gives 2, unlike the busy task above, which gives 1.
    EXPECT_EQ(vstCli({"trim", "Nobody"}, home).exitCode, 2);
}

// A task without a backup directory trims nothing, least of all the current folder.
TEST_F(CliTask, TrimLeavesTheCurrentFolderAloneWhenTheTaskNamesNoFolder) {
    home.writeTask(QStringLiteral("Bare"), "[Parameters]\nArcName=Bare\nMaxSize=0\nKeepLast=1\n");
    home.dir().write("cwd/Bare.zip", "old");
    home.dir().write("cwd/other.zip", "old");
    // Calls runProcess directly because vstCli has no way to set the working folder. The program
    // starts in a folder holding a file named like the task's archive, the one it would find if an
    // empty target were read as the current folder.
    const auto trim =
        test::runProcess(test::binPath("vst-cli").string(),
                         {"trim", "Bare", "--home", home.data().toStdString()}, path("cwd"));
    EXPECT_EQ(trim.exitCode, 0) << trim.output;
    EXPECT_NE(trim.output.find("is not a folder; nothing trimmed there"), std::string::npos)
        << trim.output;
    EXPECT_EQ(QDir(qpath("cwd")).entryList(QDir::Files).size(), 2);
}

TEST_F(CliTask, RemoveMovesTheTaskFileToTheTrash) {
    home.writeTask(QStringLiteral("Old"), "[Parameters]\nArcName=Old\n");
    const auto remove = vstCli({"task", "remove", "Old"}, home);
    ASSERT_EQ(remove.exitCode, 0) << remove.output;
    EXPECT_FALSE(QFileInfo::exists(home.tasks() + QStringLiteral("/Old.ini")));
    // The trash follows the freedesktop.org layout: the file itself lies under "files", and a
    // record with the same name plus ".trashinfo" lies under "info". Both are needed for a file
    // manager to restore it.
    const QString trash =
        QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash");
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/Old.ini")));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/Old.ini.trashinfo")));

    // The task is gone after the first remove, so a second remove and a show both report an
    // unknown task. An unknown subcommand gives the same code.
    EXPECT_EQ(vstCli({"task", "remove", "Old"}, home).exitCode, 2);
    EXPECT_EQ(vstCli({"task", "show", "Old"}, home).exitCode, 2);
    EXPECT_EQ(vstCli({"task", "frobnicate", "Old"}, home).exitCode, 2);
}

// Needs no home, so it is a plain TEST outside the fixture. The whole output is compared, so this
// text has to change along with the program's version.
TEST(CliVersion, PrintsTheProgramVersion) {
    const auto result = test::runProcess(test::binPath("vst-cli").string(), {"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "vst-cli 2.2\n");
}

} // namespace
} // namespace vst
