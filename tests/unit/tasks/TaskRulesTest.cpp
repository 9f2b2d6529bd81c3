/*
 * Exercises the rules on task names, archive titles, backup folders, copies and runs. Most tests
 * walk a table whose rows hold the input and a fragment of the expected message, with a null
 * pointer meaning that the rule must accept. The rules answer with an optional text, so a loop
 * first compares whether there is a problem at all and reads the text only when both sides have
 * one. Tasks and folders are written to disk before the rule is called, because the name, clash
 * and copy rules look at what is already there.
 */
#include "TaskRules.h"

#include "IsolatedHome.h"
#include "Paths.h"
#include "Task.h"
#include "TaskDuplicate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vst {
namespace {

// Googletest builds a new fixture object for each test, so tasks and folders written by one test
// are not there for the next. Rows within one test do share the same home.
class TaskRulesTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return home.data() + u'/' + relative; }

    // A folder this user cannot write into: root writes anywhere its modes allow, so it
    // gets a process folder of /proc instead.
    QString unwritableFolder() const {
        // Permission bits do not stop root, so the locked folder below would prove nothing when
        // the tests run as root.
        if (::geteuid() == 0)
            return QStringLiteral("/proc/1");
        // The folder has to exist: one row expects it still to be a folder after the refusal, and
        // another asks for a new folder inside it.
        const QString folder = path(QStringLiteral("locked"));
        QDir().mkpath(folder);
        // Read and execute still let the owner list and enter the folder; without the write bit no
        // entry can be created in it.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        return folder;
    }

    test::IsolatedHome home;
};

TEST_F(TaskRulesTest, NamesAndTitlesAreRefusedWithTheirReason) {
    // One over the limit of 200. The letter is plain ASCII, so 201 characters are also 201 bytes.
    const QString longName(201, u'n');
    // Each text goes through both rules. The empty text, "." and ".." are refused only as names,
    // so a caller cannot use one rule in place of the other. A tab is reported with the line break
    // message.
    const struct {
        QString text;
        const char* nameProblem;  // nullptr: accepted
        const char* titleProblem; // nullptr: accepted
    } cases[] = {
        {QStringLiteral("Daily"), nullptr, nullptr},
        {QStringLiteral("Ünïcödé ✓"), nullptr, nullptr},
        {QString(200, u'n'), nullptr, nullptr},
        {QString(), "The task name cannot be empty!", nullptr},
        {QStringLiteral("."), "A task name cannot be \".\" or \"..\"!", nullptr},
        {QStringLiteral(".."), "A task name cannot be \".\" or \"..\"!", nullptr},
        {QStringLiteral("a:b"), "A task name cannot contain the following characteres",
         "A task title cannot contain the following characteres"},
        {QStringLiteral("../../x"), "A task name cannot contain the following characteres",
         "A task title cannot contain the following characteres"},
        {QStringLiteral("two\nlines"), "A task name cannot contain a line break",
         "A task title cannot contain a line break"},
        {QStringLiteral("a\tb"), "A task name cannot contain a line break",
         "A task title cannot contain a line break"},
        {longName, "The task name is too long: 201 bytes, at most 200!",
         "The task title is too long: 201 bytes, at most 200!"},
        // Two bytes a letter in UTF-8: 101 letters are too many.
        {QString(101, QChar(0xe9)), "The task name is too long: 202 bytes",
         "The task title is too long: 202 bytes"},
    };
    // The expected texts are only the beginnings of the messages, so the list of forbidden
    // characters can change without touching the table.
    for (const auto& c : cases) {
        const auto name = TaskNameProblem(c.text);
        const auto title = TaskTitleProblem(c.text);
        // A mismatch is reported here; the guarded checks below then skip the text instead of
        // reading an optional that holds nothing.
        EXPECT_EQ(name.has_value(), c.nameProblem != nullptr) << c.text.toStdString();
        EXPECT_EQ(title.has_value(), c.titleProblem != nullptr) << c.text.toStdString();
        if (name && c.nameProblem) {
            EXPECT_TRUE(name->startsWith(QString::fromUtf8(c.nameProblem))) << name->toStdString();
        }
        if (title && c.titleProblem) {
            EXPECT_TRUE(title->startsWith(QString::fromUtf8(c.titleProblem)))
                << title->toStdString();
        }
    }
}

TEST_F(TaskRulesTest, TakenNamesIgnoreLetterCase) {
    home.writeTask(QStringLiteral("Daily"), "[Parameters]\n");
    EXPECT_TRUE(TaskNameTaken(QStringLiteral("Daily")));
    EXPECT_TRUE(TaskNameTaken(QStringLiteral("DAILY")));
    // The whole name is compared: starting with the name of an existing task does not make a name
    // taken.
    EXPECT_FALSE(TaskNameTaken(QStringLiteral("Daily 1")));
}

// Another task "Docs" keeps Docs<YYYY-MM-DD>.zip in out/.
TEST_F(TaskRulesTest, TwoTasksNeverShareAnArchiveNameInOneFolder) {
    QDir().mkpath(path(QStringLiteral("out")));
    // This folder must exist for "other/../out/" to resolve on disk to the same place as "out".
    QDir().mkpath(path(QStringLiteral("other")));
    home.writeTask(QStringLiteral("Docs"), "[Parameters]\nArcName=Docs\nDTFormat=3\nTargetPath=" +
                                               path(QStringLiteral("out")).toStdString() + "\n");
    // Title, format and folder decide together, so changing one of them can be enough to avoid the
    // clash. Docs20 shows that titles need not be equal: a name such as Docs2031-05-04 starts with
    // Docs20, so the 20 can be title in one task and year in the other. The last row passes "docs"
    // as its own name and must not clash with itself, whatever the letter case.
    const struct {
        const char* what;
        QString ownName, title;
        int format;
        QString folder;
        bool clash;
    } cases[] = {
        {"same title and folder", {}, "Docs", 3, path("out"), true},
        {"letter case differs", {}, "DOCS", 3, path("out"), true},
        {"the folder written another way", {}, "Docs", 3, path("other/../out/"), true},
        {"a title that takes the date's place", {}, "Docs20", 2, path("out"), true},
        {"another date format", {}, "Docs", 1, path("out"), false},
        {"another title", {}, "Mail", 3, path("out"), false},
        {"another folder", {}, "Docs", 3, path("other"), false},
        {"the task itself", "docs", "Docs", 3, path("out"), false},
    };
    for (const auto& c : cases) {
        const auto clash = ArchiveNameClash(c.ownName, c.title, c.format, c.folder);
        EXPECT_EQ(clash.has_value(), c.clash) << c.what;
        if (clash) {
            // The message has to quote the spelling of the stored task: the row with DOCS must
            // still produce "Docs".
            EXPECT_TRUE(clash->contains(QStringLiteral("\"Docs\""))) << clash->toStdString();
        }
    }
}

// "Send to" folders hold archives under the same names: a folder one task sends to and
// another keeps its archives in (or sends to as well) is shared like a backup directory.
TEST_F(TaskRulesTest, SendToFoldersShareArchiveNamesToo) {
    // All four folders are created because canonicalFilePath, used for the expected text below,
    // returns an empty string for a path that does not exist.
    for (const char* folder : {"out", "other", "copies", "third"})
        QDir().mkpath(path(QString::fromLatin1(folder)));
    // Docs now occupies two folders: it keeps archives in "out" and sends them to "copies". A
    // clash can come from either one.
    home.writeTask(QStringLiteral("Docs"), "[Parameters]\nArcName=Docs\nDTFormat=9\nTargetPath=" +
                                               path(QStringLiteral("out")).toStdString() +
                                               "\n[CopyTo]\n0=~" +
                                               path(QStringLiteral("copies")).toStdString() + "\n");
    // A row's own folders are its backup directory plus its send-to list. In the third row these
    // are other, third and copies, while Docs has out and copies, so the message must name copies.
    // With the title Mail, sharing "out" does no harm.
    const struct {
        const char* what;
        QString title, folder;
        QStringList sendTo;
        const char* shared; // nullptr: no clash
    } cases[] = {
        {"sends into the other's backup directory", "Docs", path("other"), {path("out")}, "out"},
        {"keeps its archives where the other sends", "Docs", path("copies"), {}, "copies"},
        {"both send to one folder",
         "Docs",
         path("other"),
         {path("third"), path("copies/")},
         "copies"},
        {"another title", "Mail", path("other"), {path("out")}, nullptr},
        {"other folders", "Docs", path("other"), {path("third")}, nullptr},
    };
    for (const auto& c : cases) {
        // The format is the same 9 that Docs uses, so only titles and folders decide the outcome.
        // The empty own name means that no stored task is left out of the comparison.
        const auto clash = ArchiveNameClash({}, c.title, 9, c.folder, c.sendTo);
        EXPECT_EQ(clash.has_value(), c.shared != nullptr) << c.what;
        if (clash && c.shared) {
            // The message shows the resolved path, so the row that passes "copies/" is still
            // expected to read "copies", without the slash.
            const QString shared = QFileInfo(path(c.shared)).canonicalFilePath();
            EXPECT_TRUE(clash->contains(QStringLiteral("in \"%1\"").arg(shared)))
                << c.what << ": " << clash->toStdString();
        }
    }
}

TEST_F(TaskRulesTest, BackupFolderIsMadeOnlyWhereItIsSafe) {
    QDir().mkpath(path(QStringLiteral("exists")));
    // Opening for writing creates an empty regular file, and the temporary object closes it at the
    // end of the statement.
    QFile(path(QStringLiteral("plain-file"))).open(QIODevice::WriteOnly);
    const QString locked = unwritableFolder();
    // The last column tells whether the path is a folder after the call, which is separate from
    // being accepted: the unwritable folder is refused yet still exists. One missing level is
    // created, two are refused, but the proposed place under Archives may have its parents created
    // as well.
    const struct {
        const char* what;
        QString folder;
        const char* problem; // nullptr: ready
        bool madeAfter;
    } cases[] = {
        {"existing", path("exists"), nullptr, true},
        {"existing, with a trailing slash and spaces", "  " + path("exists/") + " ", nullptr, true},
        {"one missing level", path("exists/new"), nullptr, true},
        {"two missing levels", path("missing/deeper"), "more than one level", false},
        {"a file in the way", path("plain-file"), "is not a folder", false},
        {"unwritable", locked, "cannot be written to", true},
        {"cannot be made", locked + "/new", "cannot be made", false},
        {"empty", "  ", "no backup directory", false},
        {"proposed, with missing parents", DataFolder() + "/Archives/Fresh/", nullptr, true},
    };
    for (const auto& c : cases) {
        const auto problem = PrepareBackupFolder(c.folder);
        EXPECT_EQ(problem.has_value(), c.problem != nullptr)
            << c.what << ": " << problem.value_or(QString()).toStdString();
        if (problem && c.problem) {
            EXPECT_TRUE(problem->contains(QString::fromUtf8(c.problem))) << problem->toStdString();
        }
        // Trimmed because one row has spaces around its path, which the rule accepts; the blank
        // row becomes an empty path, which is no folder.
        EXPECT_EQ(QFileInfo(c.folder.trimmed()).isDir(), c.madeAfter) << c.what;
    }
    // A refusal must leave nothing behind: the upper of the two missing levels was not created
    // either.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
    // By now the loop has created this folder, and it still counts as proposed. Only a single name
    // directly below Archives qualifies, so a/b does not.
    EXPECT_TRUE(IsProposedBackupFolder(DataFolder() + "/Archives/Fresh"));
    EXPECT_FALSE(IsProposedBackupFolder(DataFolder() + "/Archives/a/b"));
    EXPECT_FALSE(IsProposedBackupFolder(path(QStringLiteral("exists"))));
}

TEST_F(TaskRulesTest, ACopyNeverSharesArchiveNamesWithItsSource) {
    QDir().mkpath(path(QStringLiteral("out")));
    // In a shared folder the copy needs a title of its own, and "Daily 1" becomes Daily1 without
    // the space. With no target there is no folder to collide in, so the title Daily is kept.
    const struct {
        const char* what;
        QString target;
        QString copyTitle;
    } cases[] = {
        {"same folder: the copy's title comes from its name", path("out"), "Daily1"},
        {"no backup directory yet: nothing to share", QString(), "Daily"},
    };
    for (const auto& c : cases) {
        const QString source = home.writeTask(
            QStringLiteral("Daily"),
            "[Parameters]\nArcName=Daily\nDTFormat=1\nTargetPath=" + c.target.toStdString() + "\n");
        // The time can only be set through an open file, and it is set before the copy is made so
        // that the copy has an old time to take over.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Three days back, so that a copy stamped with the current time could not pass by chance.
        const QDateTime stamp = QDateTime::currentDateTime().addDays(-3);
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();
        TTask task(QStringLiteral("Daily"));
        task.LoadFromFile();

        DuplicateTaskFile(task, QStringLiteral("Daily 1"));

        // A second object reads the copy from disk, so the checks below see what was really
        // written.
        TTask copy(QStringLiteral("Daily 1"));
        copy.LoadFromFile();
        EXPECT_EQ(copy.ArcName, c.copyTitle) << c.what;
        EXPECT_EQ(copy.TargetPath, c.target) << c.what;
        // The copy passes its own name to be left out of the search, so a clash reported here
        // would come from the source.
        EXPECT_FALSE(ArchiveNameClash(QStringLiteral("Daily 1"), copy.ArcName, copy.DTFormat,
                                      copy.TargetPath))
            << c.what;
        // Compared in whole seconds, since a file system may store times less finely than
        // QDateTime holds them.
        EXPECT_EQ(QFileInfo(copy.FileName()).lastModified().toSecsSinceEpoch(),
                  stamp.toSecsSinceEpoch())
            << c.what;
        // The next row copies to the same name again, so the earlier copy has to go first.
        QFile::remove(copy.FileName());
    }
}

TEST_F(TaskRulesTest, TasksThatCannotRunSayWhy) {
    // The tasks are filled in memory and never saved. The test creates neither /data nor /out, so
    // the complete row passes on its settings alone. A blank entry or a blank target counts as
    // none.
    const struct {
        const char* what;
        QStringList include;
        QString target, title;
        const char* problem; // nullptr: may run
    } cases[] = {
        {"complete", {"/data"}, "/out", "Docs", nullptr},
        {"no include entry", {}, "/out", "Docs", "no include entry"},
        {"only blank include entries", {"  "}, "/out", "Docs", "no include entry"},
        {"no backup directory", {"/data"}, " ", "Docs", "no backup directory"},
        {"a title that leaves the folder", {"/data"}, "/out", "../../x", "title cannot contain"},
    };
    for (const auto& c : cases) {
        TTask task(QStringLiteral("T"));
        task.Include = TIniStringList(c.include);
        task.TargetPath = c.target;
        task.ArcName = c.title;
        const auto problem = RunProblem(task);
        EXPECT_EQ(problem.has_value(), c.problem != nullptr) << c.what;
        if (problem && c.problem) {
            EXPECT_TRUE(problem->contains(QString::fromUtf8(c.problem))) << problem->toStdString();
        }
    }
}

// Every run of a chain needs a name of its own: formats down to minutes or seconds.
TEST(ChainNaming, IncrementalAndDifferentialNeedMinutesInTheName) {
    // Mode 0 accepts even a format that the other modes refuse. Format 3 names an archive by its
    // day, so two runs of a chain on one day would get the same name.
    struct Case {
        int mode;
        int format;
        bool refused;
    };
    // Format 10 is refused although 6, 7 and 9 pass, so the rule cannot be reduced to "6 or
    // higher".
    for (const Case c : {Case{0, 0, false}, Case{0, 3, false}, Case{1, 0, true}, Case{1, 3, true},
                         Case{2, 5, true}, Case{1, 6, false}, Case{2, 7, false}, Case{1, 9, false},
                         Case{1, 10, true}}) {
        const auto problem = ChainNamingProblem(c.mode, c.format);
        EXPECT_EQ(problem.has_value(), c.refused) << c.mode << " " << c.format;
        // A refusal must also offer a format that works; an accepted pair has no message to check.
        EXPECT_TRUE(!problem || problem->contains(QLatin1String("\"YYYY-MM-DD-HH-MM-SS\"")));
    }
}

} // namespace
} // namespace vst
