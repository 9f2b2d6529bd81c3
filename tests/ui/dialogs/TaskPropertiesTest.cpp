/*
 * Tests the task properties dialog together with the dialogs opened from it: schedule entry,
 * password, file browser and templates. A test usually fills a TPropTask from a task, changes
 * controls by object name, calls accept() to run the checks, then Store() to copy the fields into
 * the task and SaveToFile() to write it. Messages and questions go to RecordingUi, so refusals can
 * be compared word for word. The page on show is part of the state: it decides which list a path
 * is added to and is saved with the task. Plug-in pages and the command-line program are exercised
 * with their built binaries.
 */
#include "TPropTask.h"
#include "TSelectFile.h"
#include "TSheldue.h"
#include "TTemplForm.h"

#include "Icons.h"
#include "IsolatedHome.h"
#include "NewTaskDefaults.h"
#include "Options.h"
#include "Paths.h"
#include "PluginTestSupport.h"
#include "Process.h"
#include "RecordingUi.h"
#include "Task.h"
#include "TaskRules.h"
#include "TempDir.h"
#include "WidgetsApp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <unistd.h>

namespace vst {
namespace {

// Gives the raw content, so a comparison also notices a change in key order or line ends. A file
// that cannot be opened gives an empty array.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TaskPropertiesTest : public ::testing::Test {
protected:
    // The lookup goes by object name and type. A miss is reported with the name, but the test runs
    // on and gets the null pointer, so a control renamed in the dialog has to be renamed here too.
    template <typename Control> static Control* Find(QWidget& dialog, const char* name) {
        auto* control = dialog.findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static QLineEdit* Field(QWidget& dialog, const char* name) {
        return Find<QLineEdit>(dialog, name);
    }
    // Reads the first column in the order of the model, which is the order on screen.
    static QStringList Rows(QWidget& dialog, const char* list) {
        QStringList rows;
        const QAbstractItemModel* model = Find<QTreeView>(dialog, list)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        return rows;
    }
    // Several results depend on the page on show: AddPathEntry() picks its list by it, and Store()
    // keeps its index as the task's Tab.
    static void ShowPage(QWidget& dialog, const char* page) {
        auto* pages = Find<QTabWidget>(dialog, "Pages");
        pages->setCurrentWidget(Find<QWidget>(dialog, page));
    }
    // A task saved with values in every field; its file is written.
    std::unique_ptr<TTask> SavedTask(const QString& name) {
        auto task = std::make_unique<TTask>(name);
        task->ArcName = "Daily";
        task->DTFormat = 3;
        task->TargetPath = home.data() + "/out";
        task->TemporaryPath = home.data();
        task->CompressionLevel = 4;
        task->MaxSize = 1200;
        task->IsWarning = true;
        task->TextWarning = TIniStringList({"Backup soon", "  indented"});
        task->MinWarning = 15;
        task->Include = TIniStringList({home.data() + "/a/*.*", home.data() + "/b/*.txt"});
        task->Exclude = TIniStringList({"*.tmp"});
        task->CopyTo = TIniStringList({home.data() + "/copy"});
        // The dialog is expected to open on this page index when it is filled from the task.
        task->Tab = 4;
        // The two lines differ in every value, so a value lost or swapped on the way through the
        // dialog shows up in their text.
        task->AddScheduleLine({QTime(9, 30, 0), 5, 0, 3, true});
        task->AddScheduleLine({QTime(21, 0, 15), 0, 7, 0, false});
        // The target folder exists before a dialog checks it, so tests that are not about folders
        // are not refused because of one.
        QDir().mkpath(task->TargetPath);
        task->SaveToFile();
        return task;
    }

    // OK in the dialog, the task written as the window writes it, and read back from its file.
    static std::unique_ptr<TTask> AcceptAndReread(TPropTask& dialog, TTask& task) {
        // accept() checks and closes, Store() copies the fields into the task, and SaveToFile()
        // writes it; the three run in this order. Reading into a new object makes the result come
        // from the file and not from values still in memory.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        dialog.Store();
        task.SaveToFile();
        auto reread = std::make_unique<TTask>(task.TaskName);
        reread->LoadFromFile();
        return reread;
    }

    // Declared first, so the application exists before the other members and the dialogs are built
    // and outlives them.
    test::WidgetsAppGuard app;
    test::IsolatedHome home;
    // Takes the place of message boxes, which would otherwise wait for a user. Tests that loop
    // over cases clear its lists themselves, as one object serves the whole test.
    test::RecordingUi ui{true};
};

TEST_F(TaskPropertiesTest, NewTaskProposesTheFirstFreeNameAndNameDefaults) {
    TTask task;
    {
        TPropTask dialog(task, true);
        dialog.ApplyNewTaskDefaults();
        EXPECT_EQ(Field(dialog, "taskName")->text(), "NewTask 1");
    }
    // A task file with this name takes the first proposal, so the next dialog has to count on to
    // 2.
    home.writeTask("NewTask 1", "[Parameters]\n");
    TPropTask dialog(task, true);
    dialog.ApplyNewTaskDefaults();
    EXPECT_EQ(Field(dialog, "taskName")->text(), "NewTask 2");
    EXPECT_FALSE(Field(dialog, "tempPath")->text().isEmpty());

    Field(dialog, "taskName")->setText("my documents");
    // setText() does not emit editingFinished, the signal that a user leaving the field would
    // cause, so it is sent by hand.
    emit Field(dialog, "taskName")->editingFinished();
    // The title drops the space and starts the next word with a capital: "my documents" becomes
    // "myDocuments". The proposed folder is built from that title, not from the name.
    EXPECT_EQ(Field(dialog, "Title")->text(), "myDocuments");
    EXPECT_EQ(Field(dialog, "path")->text(), DataFolder() + "/Archives/myDocuments/");

    // Filled fields are kept.
    Field(dialog, "Title")->setText("Mine");
    Field(dialog, "path")->setText("/elsewhere");
    Field(dialog, "taskName")->setText("other name");
    emit Field(dialog, "taskName")->editingFinished();
    EXPECT_EQ(Field(dialog, "Title")->text(), "Mine");
    EXPECT_EQ(Field(dialog, "path")->text(), "/elsewhere");
}

TEST_F(TaskPropertiesTest, OkChecksInOrderWithTheirMessages) {
    const QString nameMessage = "A task name cannot contain the following characteres: "
                                "/,\\,*,?,|,:,\",<,>!";
    const QString titleMessage = "A task title cannot contain the following characteres: "
                                 "/,\\,*,?,|,:,\",<,>!";
    home.writeTask("Taken", "[Parameters]\n");
    QDir().mkpath(home.data() + "/out");
    struct Case {
        QString name, title, path;
        QString message; // empty: accepted
    };
    // Rows with two or three faults fix the order of the checks: the name comes first, including
    // whether it is taken, then the title, then the folder. So "Taken" with a bad title reports
    // the name, and "Fresh" with a bad title and a missing folder reports the title. " Taken "
    // counts as "Taken" because outer spaces are ignored. 201 letters "n" are 201 bytes, one over
    // the limit.
    const Case cases[] = {
        {"  ", "bad\"title", "", "The task name cannot be empty!"},
        {"a:b", "bad\"title", "", nameMessage},
        {"x<y", "", "", nameMessage},
        {"..", "", "", "A task name cannot be \".\" or \"..\"!"},
        {"a\tb", "", "",
         "A task name cannot contain a line break, a tab or another control character!"},
        {QString(201, u'n'), "", "", "The task name is too long: 201 bytes, at most 200!"},
        {"Taken", "bad\"title", "", "A task name must be unique!"},
        {" Taken ", "", "", "A task name must be unique!"},
        {"Fresh", "bad\"title", "/no/such/parent/dir", titleMessage},
        {"Fresh", "a|b", "", titleMessage},
        {"Fresh", "Good", home.data() + "/out", ""},
    };
    for (const Case& c : cases) {
        TTask task;
        TPropTask dialog(task, true);
        Field(dialog, "taskName")->setText(c.name);
        Field(dialog, "Title")->setText(c.title);
        Field(dialog, "path")->setText(c.path);
        // The recorder is shared by all rows, so it is emptied before accept(); the count below
        // then belongs to this row.
        ui.messages.clear();
        ui.icons.clear();
        dialog.accept();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui.messages.isEmpty()) << c.name.toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        // Exactly one message: the checks stop at the first problem instead of listing them all.
        ASSERT_EQ(ui.messages.size(), 1) << c.name.toStdString();
        EXPECT_EQ(ui.messages[0], c.message) << c.name.toStdString();
        EXPECT_EQ(ui.icons[0], UiPort::Icon::Error);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(TaskPropertiesTest, EditingKeepsItsOwnNameButNotAnotherTasks) {
    auto task = SavedTask("Daily");
    home.writeTask("Weekly", "[Parameters]\n");
    // "DAILY" differs from the task's own name in letter case alone and is still its own, so it is
    // accepted; "Weekly" belongs to another task file.
    for (const auto& [name, accepted] : std::initializer_list<std::pair<QString, bool>>{
             {"Daily", true}, {"DAILY", true}, {"Weekly", false}}) {
        TPropTask dialog(*task, false);
        dialog.Fill();
        Field(dialog, "taskName")->setText(name);
        ui.messages.clear();
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, accepted) << name.toStdString();
        EXPECT_EQ(ui.messages.contains("A task name must be unique!"), !accepted);
    }
}

// The program's own proposal is made with its parents; a typed folder only one level
// deep; a refused folder keeps the dialog open on "General" and the field as typed.
TEST_F(TaskPropertiesTest, BackupDirectoryIsMadeWhereSafeAndNeverBecomesTheRoot) {
    QDir().mkpath(home.data() + "/out");
    // Root writes anywhere its modes allow: it gets a process folder of /proc instead.
    QString locked = QStringLiteral("/proc/1");
    if (::geteuid() != 0) {
        // Read and enter, but no write: the folder exists, yet nothing can be stored or made in
        // it. This covers both the "unwritable" row and the "cannot be made" row below it.
        locked = home.data() + "/locked";
        QDir().mkpath(locked);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    }
    // The rows mark the limits: one missing level is made, two are refused. Spaces in the field
    // are not an empty field, so no proposal replaces them and the row is refused. The last row
    // leaves the field empty, gets the proposed folder, and there the missing parents are made as
    // well.
    const struct {
        const char* what;
        QString path; // empty: the folder the dialog proposes for the name
        bool accepted;
        QString madeFolder;
    } cases[] = {
        {"existing", home.data() + "/out", true, home.data() + "/out"},
        {"one missing level", home.data() + "/made", true, home.data() + "/made"},
        {"two missing levels", home.data() + "/missing/deeper", false, {}},
        {"unwritable", locked, false, {}},
        {"cannot be made", locked + "/new", false, {}},
        {"empty", "   ", false, {}},
        {"proposed, with missing parents", {}, true, DataFolder() + "/Archives/myDocuments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTask task;
        TPropTask dialog(task, true);
        Field(dialog, "taskName")->setText("my documents");
        Field(dialog, "path")->setText(c.path);
        // Fills the folder with the proposal if the field is empty; a path typed by the test
        // stays. "shown" is read after this, so that it is the text accept() starts from.
        emit Field(dialog, "taskName")->editingFinished();
        const QString shown = Field(dialog, "path")->text();
        // Leaves the first page, so that being on "common" after a refusal proves the dialog moved
        // there.
        ShowPage(dialog, "fileList");
        ui.messages.clear();
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(Field(dialog, "path")->text(), shown) << "the field keeps what was typed";
        if (c.accepted) {
            EXPECT_TRUE(ui.messages.isEmpty());
            EXPECT_TRUE(QFileInfo(c.madeFolder).isDir());
            continue;
        }
        EXPECT_EQ(ui.messages, QStringList{"The destination folder doesn't exist!"});
        EXPECT_EQ(Find<QTabWidget>(dialog, "Pages")->currentWidget(),
                  Find<QWidget>(dialog, "common"));
    }
    // The refused row must leave nothing behind, not even the first of its two missing levels.
    EXPECT_FALSE(QFileInfo::exists(home.data() + "/missing"));
}

// Two tasks writing the same archive names into one folder would replace each other's.
TEST_F(TaskPropertiesTest, ATitleAndFolderAnotherTaskUsesAreRefused) {
    QDir().mkpath(home.data() + "/out");
    QDir().mkpath(home.data() + "/other");
    // The task file the others collide with: title "Docs", date format 1, folder "out".
    home.writeTask("Docs", "[Parameters]\nArcName=Docs\nDTFormat=1\nTargetPath=" +
                               (home.data() + "/out").toStdString() + "\n");
    TTask docs("Docs");
    docs.LoadFromFile();
    // A clash needs the same title and the same folder. "DOCS" with "out/" still counts as both,
    // since letter case and a closing slash make no difference; changing either the title or the
    // folder is enough to pass. The task being edited does not clash with its own file, even under
    // a new name.
    const struct {
        const char* what;
        TTask* edited; // nullptr: a new task
        QString name, title, path;
        bool accepted;
    } cases[] = {
        {"new task, same title and folder", nullptr, "Mail", "Docs", home.data() + "/out", false},
        {"new task, letter case and slash differ", nullptr, "Mail", "DOCS", home.data() + "/out/",
         false},
        {"new task, another folder", nullptr, "Mail", "Docs", home.data() + "/other", true},
        {"new task, another title", nullptr, "Mail", "Mail", home.data() + "/out", true},
        {"the task itself", &docs, "Docs", "Docs", home.data() + "/out", true},
        {"the task itself, renamed", &docs, "Documents", "Docs", home.data() + "/out", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTask fresh;
        TPropTask dialog(c.edited ? *c.edited : fresh, c.edited == nullptr);
        if (c.edited)
            dialog.Fill();
        Field(dialog, "taskName")->setText(c.name);
        Field(dialog, "Title")->setText(c.title);
        // The same date format as the stored task, so title and folder are what decide whether the
        // archive names meet.
        Find<QComboBox>(dialog, "DTFormat")->setCurrentIndex(1);
        Field(dialog, "path")->setText(c.path);
        ShowPage(dialog, "sh");
        ui.messages.clear();
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted)
            continue;
        ASSERT_EQ(ui.messages.size(), 1);
        // The start of the message is enough to identify the check and the task it names.
        EXPECT_TRUE(ui.messages[0].startsWith("The task \"Docs\" already keeps its archives"))
            << ui.messages[0].toStdString();
        EXPECT_EQ(Find<QTabWidget>(dialog, "Pages")->currentWidget(),
                  Find<QWidget>(dialog, "common"));
    }
}

// The dialog and "vst-cli task add" apply one set of rules: each name, title and folder
// below is accepted by both or refused by both.
TEST_F(TaskPropertiesTest, TheDialogAndTaskAddGiveTheSameVerdicts) {
    const QString out = home.data() + "/out";
    QDir().mkpath(out);
    QDir().mkpath(home.data() + "/docs");
    // Makes an empty file, so that the path exists but is not a folder.
    QFile(home.data() + "/plain").open(QIODevice::WriteOnly);
    home.writeTask("Taken", "[Parameters]\nArcName=Shared\nDTFormat=1\nTargetPath=" +
                                out.toStdString() + "\n");
    // Each row runs twice, first through the dialog and then through the command, and "accepted"
    // is the one verdict expected of both. An empty title or a missing path means that the value
    // is left to be proposed.
    const struct {
        const char* what;
        QString name, title;         // an empty title: the one made from the name
        std::optional<QString> path; // nullopt: the folder proposed for the title
        bool accepted;
    } cases[] = {
        {"a fresh name in the proposed folder", "my docs", {}, std::nullopt, true},
        {"an existing folder", "Mail", {}, out, true},
        {"one missing level", "Music", {}, home.data() + "/made", true},
        {"two missing levels", "Films", {}, home.data() + "/missing/deeper", false},
        {"a file, not a folder", "Notes", {}, home.data() + "/plain", false},
        {"an empty folder field", "Books", {}, "  ", false},
        {"a slash in the name", "a/b", {}, out, false},
        {"the name \"..\"", "..", {}, out, false},
        {"a name taken, letter case aside", "TAKEN", {}, out, false},
        {"a title another task uses in the folder", "Other", "Shared", out, false},
        {"a title with a bar", "Fine", "a|b", out, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTask task;
        TPropTask dialog(task, true);
        Field(dialog, "taskName")->setText(c.name);
        Field(dialog, "Title")->setText(c.title);
        // A missing path becomes an empty field, which the signal below fills with the proposal;
        // the row with two spaces stays as typed.
        Field(dialog, "path")->setText(c.path.value_or(QString()));
        // Format 1 is the one "Taken" uses, so the row with the title "Shared" in the same folder
        // can clash.
        Find<QComboBox>(dialog, "DTFormat")->setCurrentIndex(1);
        emit Field(dialog, "taskName")->editingFinished();
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << "the dialog";
        // What the dialog made is taken away, so that the command meets the same disk.
        if (c.accepted && c.path && *c.path != out)
            QDir(*c.path).removeRecursively();

        // "--home" points the command at the same test home, so it meets the same task files. The
        // dialog was closed without Store(), so it has not added a task of its own that would make
        // the name taken.
        std::vector<std::string> args = {"task",
                                         "add",
                                         c.name.toStdString(),
                                         "--home",
                                         home.data().toStdString(),
                                         "--include",
                                         (home.data() + "/docs").toStdString()};
        // Leaving the option out is the command's counterpart of an empty title field; the same
        // goes for "--target" and a missing path.
        if (!c.title.isEmpty())
            args.insert(args.end(), {"--title", c.title.toStdString()});
        if (c.path)
            args.insert(args.end(), {"--target", c.path->toStdString()});
        const test::ProcessResult added = test::runProcess(test::binPath("vst-cli").string(), args);
        // Exit code 0 stands for an accepted task. The output is added to the failure text, as it
        // holds the command's own reason.
        EXPECT_EQ(added.exitCode == 0, c.accepted) << "vst-cli task add: " << added.output;
    }
}

TEST_F(TaskPropertiesTest, OkWithoutChangesWritesTheSameFileAndChangesAreStored) {
    auto task = SavedTask("Daily");
    const QByteArray before = FileBytes(task->FileName());
    TTask loaded("Daily");
    loaded.LoadFromFile();
    {
        TPropTask dialog(loaded, false);
        dialog.Fill();
        // Index 4 comes from the Tab value saved with the task.
        EXPECT_EQ(Find<QTabWidget>(dialog, "Pages")->currentIndex(), 4);
        EXPECT_EQ(Rows(dialog, "ListFile").size(), 2);
        EXPECT_FALSE(Find<QCheckBox>(dialog, "Aes")->isChecked());
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        dialog.Store();
    }
    loaded.SaveToFile();
    // Opening the dialog and pressing OK must not rewrite a value in another form, so the files
    // are compared byte by byte.
    EXPECT_EQ(FileBytes(loaded.FileName()), before);

    TPropTask dialog(loaded, false);
    dialog.Fill();
    Field(dialog, "Title")->setText("Changed");
    Find<QComboBox>(dialog, "DTFormat")->setCurrentIndex(0);
    // Typed with a closing slash; the file is expected to hold the path without it.
    Field(dialog, "path")->setText(home.data() + "/out/");
    Find<QComboBox>(dialog, "CompressLevel")->setCurrentIndex(9);
    Find<QDoubleSpinBox>(dialog, "MaxSize")->setValue(77);
    Find<QPlainTextEdit>(dialog, "TextWarning")->setPlainText("one\ntwo");
    Find<QSpinBox>(dialog, "MinWarning")->setValue(3);
    Find<QCheckBox>(dialog, "Aes")->setChecked(true);
    // Shows the list of files, so the entry added next goes to Include. It is also the page the
    // dialog closes on, which gives the Tab value 1 checked below.
    ShowPage(dialog, "fileList");
    dialog.AddPathEntry(home.data() + "/c/*.*");
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    dialog.Store();
    loaded.SaveToFile();

    TTask reread("Daily");
    reread.LoadFromFile();
    EXPECT_EQ(reread.ArcName, "Changed");
    EXPECT_EQ(reread.DTFormat, 0);
    EXPECT_EQ(reread.TargetPath, home.data() + "/out");
    EXPECT_EQ(reread.CompressionLevel, 9);
    EXPECT_EQ(reread.MaxSize, 77u);
    EXPECT_EQ(reread.TextWarning, QStringList({"one", "two"}));
    EXPECT_EQ(reread.MinWarning, 3);
    EXPECT_TRUE(reread.UsesAes());
    EXPECT_EQ(reread.Tab, 1);
    // The two saved entries and the one added.
    EXPECT_EQ(reread.Include.size(), 3);
    EXPECT_TRUE(reread.Include.contains(home.data() + "/c/*.*"));
    // The schedule page was not touched, so both lines must survive the changes made elsewhere.
    // Stops here on a wrong count, before the lines are indexed.
    ASSERT_EQ(reread.Schedule.size(), 2u);
    EXPECT_EQ(reread.Schedule[0]->ToText(), task->Schedule[0]->ToText());
    EXPECT_EQ(reread.Schedule[1]->ToText(), task->Schedule[1]->ToText());
}

TEST_F(TaskPropertiesTest, VerifyIsFilledAndStored) {
    auto task = SavedTask("Daily");
    // Both passes use one task: the first starts unticked and stores true, the second has to show
    // that true before it stores false. So the box is expected to start as the opposite of
    // "verify" each time.
    for (const bool verify : {true, false}) {
        TPropTask dialog(*task, false);
        dialog.Fill();
        auto* box = Find<QCheckBox>(dialog, "Verify");
        EXPECT_EQ(box->isChecked(), !verify);
        box->setChecked(verify);
        EXPECT_EQ(AcceptAndReread(dialog, *task)->Verify, verify);
    }
}

// The Mode list and FullEvery on the General page: a chained task needs a date with
// minutes, and what OK accepts is stored.
TEST_F(TaskPropertiesTest, ModeAndFullEveryAreShownCheckedAndStored) {
    struct Case {
        int mode, format, fullEvery;
        bool refused;
    };
    // Modes 1 and 2 make chains. Formats 1 and 5 name archives by month and by hour, too coarse
    // for a chain, and are refused; 6 and 9 are fine. The last row keeps format 1 but uses mode 0,
    // a full backup, where the rule does not apply.
    const Case cases[] = {
        {1, 1, 7, true}, {2, 5, 7, true}, {1, 6, 0, false}, {2, 9, 14, false}, {0, 1, 7, false}};
    for (const Case& c : cases) {
        auto task = SavedTask("Daily");
        TPropTask dialog(*task, false);
        dialog.Fill();
        auto* mode = Find<QComboBox>(dialog, "Mode");
        auto* fullEvery = Find<QSpinBox>(dialog, "FullEvery");
        EXPECT_FALSE(mode->isHidden());
        EXPECT_FALSE(fullEvery->isHidden());
        EXPECT_FALSE(fullEvery->isEnabled()) << "a full task has no chain to renew";
        mode->setCurrentIndex(c.mode);
        EXPECT_EQ(fullEvery->isEnabled(), c.mode != 0);
        // setValue() works on a disabled box as well, so the row with mode 0 still sets 7 and
        // expects it in the file.
        fullEvery->setValue(c.fullEvery);
        Find<QComboBox>(dialog, "DTFormat")->setCurrentIndex(c.format);
        ShowPage(dialog, "fileList");
        ui.messages.clear();
        if (c.refused) {
            dialog.accept();
            ASSERT_EQ(ui.messages.size(), 1) << c.mode << " " << c.format;
            // The expected text comes from the rule function itself, so the dialog has to show
            // that function's message unchanged. It returns a value just for a combination with a
            // problem, which the refused rows are.
            EXPECT_EQ(ui.messages[0], *ChainNamingProblem(c.mode, c.format));
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(Find<QTabWidget>(dialog, "Pages")->currentWidget(),
                      Find<QWidget>(dialog, "common"));
            continue;
        }
        const auto reread = AcceptAndReread(dialog, *task);
        EXPECT_TRUE(ui.messages.isEmpty()) << c.mode << " " << c.format;
        EXPECT_EQ(reread->Mode, c.mode);
        EXPECT_EQ(reread->DTFormat, c.format);
        EXPECT_EQ(reread->FullEvery, c.fullEvery);
    }
}

// The line under the date format says what the choice shown means; a new task keeps the
// default format and says so.
TEST_F(TaskPropertiesTest, TheDateFormatLineFollowsTheChoice) {
    TTask fresh;
    TPropTask proposed(fresh, true);
    proposed.ApplyNewTaskDefaults();
    proposed.Fill();
    auto* meaning = Find<QLabel>(proposed, "DTFormatMeaning");
    EXPECT_EQ(Find<QComboBox>(proposed, "DTFormat")->currentText(), "YY-MM");
    EXPECT_EQ(meaning->text(), "One archive per month: a run in the same month replaces it.");
    // The list starts at format 1, and each row differs from the one before it, ending with a
    // return to 1. A combo box signals a change of index, not the same index set again, so every
    // step here is a change.
    const std::pair<int, const char*> cases[] = {
        {0, "One archive: each run replaces it."},
        {2, "One archive per day: a run on the same day replaces it."},
        {5, "One archive per hour: a run in the same hour replaces it."},
        {7, "One archive per minute: a run in the same minute replaces it."},
        {9, "One archive per run."},
        {1, "One archive per month: a run in the same month replaces it."},
    };
    for (const auto& [format, text] : cases) {
        Find<QComboBox>(proposed, "DTFormat")->setCurrentIndex(format);
        EXPECT_EQ(meaning->text(), text) << format;
    }
    // A chain's member is never replaced: the line says what happens instead, and follows
    // the Mode list too.
    Find<QComboBox>(proposed, "DTFormat")->setCurrentIndex(7);
    // Only the mode changes here; the date format stays at 7, so the new text shows that the line
    // listens to both lists.
    Find<QComboBox>(proposed, "Mode")->setCurrentIndex(1);
    EXPECT_EQ(meaning->text(), "One archive per minute: a second run in the same minute is "
                               "refused, as it would replace a member of the chain.");
    // With a chain, format 3 is described as unsuitable instead of being explained, while "one per
    // run" reads the same in either mode, as it replaces nothing.
    const std::pair<int, const char*> chained[] = {
        {3, "Incremental and differential backups need minutes or seconds in the name."},
        {9, "One archive per run."},
    };
    for (const auto& [format, text] : chained) {
        Find<QComboBox>(proposed, "DTFormat")->setCurrentIndex(format);
        EXPECT_EQ(meaning->text(), text) << format;
    }
    // Format first, then mode: going back to a full backup must bring back the sentence about
    // replacing.
    Find<QComboBox>(proposed, "DTFormat")->setCurrentIndex(7);
    Find<QComboBox>(proposed, "Mode")->setCurrentIndex(0);
    EXPECT_EQ(meaning->text(), "One archive per minute: a run in the same minute replaces it.");
}

// The Keep group shows the task's rules and writes what it shows into the task file;
// all off writes no key, as before.
TEST_F(TaskPropertiesTest, TheKeepGroupRoundTripsToTheTaskFile) {
    auto task = SavedTask("Daily");
    // In the same order as the two arrays of values below; one index is used for all three.
    const char* const boxes[] = {"KeepLast", "KeepDaily", "KeepWeekly", "KeepMonthly"};
    // One task goes through all passes, so each dialog opens with what the pass before stored: the
    // second shows 3, 7, 4, 12 and the third 0, 14, 0, 0. The last set is all zero and has to take
    // the keys out of the file again.
    for (const KeepRules& rules : {KeepRules{3, 7, 4, 12}, KeepRules{0, 14, 0, 0}, KeepRules{}}) {
        TPropTask dialog(*task, false);
        dialog.Fill();
        const int shown[] = {task->Keep.Last, task->Keep.Daily, task->Keep.Weekly,
                             task->Keep.Monthly};
        const int wanted[] = {rules.Last, rules.Daily, rules.Weekly, rules.Monthly};
        for (int box = 0; box < 4; ++box) {
            auto* spin = Find<QSpinBox>(dialog, boxes[box]);
            EXPECT_EQ(spin->value(), shown[box]) << boxes[box];
            // Zero means that the rule is off, and the box shows a word for it instead of the
            // number.
            if (shown[box] == 0) {
                EXPECT_EQ(spin->text(), "Off") << boxes[box];
            }
            spin->setValue(wanted[box]);
        }
        EXPECT_EQ(Find<QLabel>(dialog, "KeepMeaning")->text().startsWith("With every rule off"),
                  !rules.Any());
        // The saved task's daily archives suit every rule; one a month does not suit days.
        Find<QComboBox>(dialog, "DTFormat")->setCurrentIndex(1);
        // Monthly archives cannot serve a rule that counts days, so the line changes when Daily is
        // above 0: in the first two passes (7 and 14), but not in the last.
        EXPECT_EQ(Find<QLabel>(dialog, "KeepMeaning")->text().startsWith("One archive per month"),
                  rules.Daily > 0);
        // Back to the saved task's format, so the accepted dialog differs from the task in its
        // rules alone.
        Find<QComboBox>(dialog, "DTFormat")->setCurrentIndex(3);
        EXPECT_EQ(AcceptAndReread(dialog, *task)->Keep, rules);
        // Looks for the word anywhere in the file: with all rules off there must be no key for
        // them, not one with the value 0.
        EXPECT_EQ(FileBytes(task->FileName()).contains("Keep"), rules.Any());
    }
}

TEST_F(TaskPropertiesTest, PathEntriesAreAddedOnceToTheListShown) {
    TTask task;
    TPropTask dialog(task, true);
    ShowPage(dialog, "fileList");
    dialog.AddPathEntry("/Home/Ann/Docs");
    // The same path but for letter case and outer spaces, so it is taken as already listed and the
    // first spelling stays.
    dialog.AddPathEntry(" /home/ann/docs ");
    ShowPage(dialog, "CopyTo");
    dialog.AddPathEntry("/mnt/copy");
    ShowPage(dialog, "common");
    // The first page has no path list of its own; an entry added while it is on show goes to the
    // exclusions.
    dialog.AddPathEntry("*.tmp");
    EXPECT_EQ(Rows(dialog, "ListFile"), QStringList({"/Home/Ann/Docs"}));
    EXPECT_EQ(Rows(dialog, "ListCopy"), QStringList({"/mnt/copy"}));
    EXPECT_EQ(Rows(dialog, "ListNot"), QStringList({"*.tmp"}));

    // Remove asks first; the user's Yes (RecordingUi) removes.
    ShowPage(dialog, "fileList");
    auto* list = Find<QTreeView>(dialog, "ListFile");
    list->selectAll();
    // Triggers the action as a menu or key would; it works on the list of the page on show, which
    // is why that page was chosen first.
    Find<QAction>(dialog, "delAction")->trigger();
    EXPECT_EQ(ui.questions.last(), "Delete the selected items?");
    EXPECT_TRUE(Rows(dialog, "ListFile").isEmpty());
    // An empty list leaves nothing to clear, so the action is disabled once the last row is gone.
    EXPECT_FALSE(Find<QAction>(dialog, "clearAction")->isEnabled());
}

TEST_F(TaskPropertiesTest, ScheduleDialogLimitsTheDayByMonth) {
    TSheldue dialog;
    auto* month = Find<QComboBox>(dialog, "s_mon");
    auto* day = Find<QSpinBox>(dialog, "s_day");
    day->setValue(31);
    // Index 0 names no month and allows 31 days. February allows 29, since an entry has no year to
    // rule that day out. The order goes down and up, so the limit has to be raised again as well
    // as lowered.
    const std::pair<int, int> limits[] = {{2, 29}, {4, 30}, {0, 31}, {12, 31}, {11, 30}};
    for (const auto& [index, maximum] : limits) {
        month->setCurrentIndex(index);
        EXPECT_EQ(day->maximum(), maximum) << month->currentText().toStdString();
    }
    // November is still chosen, so the box cuts 31 down to its limit of 30; choosing February then
    // lowers that to 29.
    day->setValue(31);
    month->setCurrentIndex(2);
    EXPECT_EQ(day->value(), 29);
}

TEST_F(TaskPropertiesTest, TheSameScheduleEntryAddedTwiceIsOneRow) {
    TTask task;
    TPropTask dialog(task, true);
    ShowPage(dialog, "sh");
    for (int i = 0; i < 2; ++i) {
        // Prepared before the action is triggered, because the modal dialog keeps the calling code
        // waiting until it is closed. The same time and weekday are entered in both rounds.
        test::WhenModalShown([](QWidget& modal) {
            modal.findChild<QTimeEdit*>("s_time")->setTime(QTime(8, 15, 0));
            modal.findChild<QComboBox*>("s_dw")->setCurrentText("Monday");
            static_cast<QDialog&>(modal).accept();
        });
        Find<QAction>(dialog, "addSh")->trigger();
    }
    const QAbstractItemModel* model = Find<QTreeView>(dialog, "SheldueList")->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 2).data().toString(), "Monday");
    // Store() copies the fields without accept(), so the task can be checked although the dialog
    // is still open. Monday is stored as 1.
    dialog.Store();
    ASSERT_EQ(task.Schedule.size(), 1u);
    EXPECT_EQ(task.Schedule[0]->Weekday, 1);
    EXPECT_EQ(task.Schedule[0]->Time, QTime(8, 15, 0));
    EXPECT_TRUE(task.Schedule[0]->Enabled);
}

TEST_F(TaskPropertiesTest, EmptyWarningTextUnchecksThePromptOnClose) {
    TTask task;
    TPropTask dialog(task, true);
    // Spaces count as no text. The dialog is then rejected, yet the prompt must be off when the
    // fields are stored: a warning without words would have nothing to show.
    Find<QPlainTextEdit>(dialog, "TextWarning")->setPlainText("   ");
    dialog.reject();
    dialog.Store();
    EXPECT_FALSE(task.IsWarning);
}

TEST_F(TaskPropertiesTest, SetPasswordReplacesAnUnreadableSealedPassword) {
    home.writeTask("Sealed", "[Parameters]\nArcName=Sealed\nPassword=vstsealed1:Z2FyYmFnZQ==\n");
    TTask task("Sealed");
    task.LoadFromFile();
    // Makes sure that loading reports the password as unreadable, the state the rest of the test
    // is about.
    ASSERT_TRUE(task.PasswordUnreadable());
    TPropTask dialog(task, false);
    dialog.Fill();
    // Fills just the two fields for the new password. There is no readable password to compare
    // with, so the current one is not asked for and the change must go through without it.
    test::WhenModalShown([](QWidget& modal) {
        modal.findChild<QLineEdit*>("pass1")->setText("new secret");
        modal.findChild<QLineEdit*>("pass2")->setText("new secret");
        static_cast<QDialog&>(modal).accept();
    });
    Find<QPushButton>(dialog, "passButton")->click();
    EXPECT_EQ(ui.messages.last(), "Password has been changed!");
    EXPECT_EQ(ui.icons.back(), UiPort::Icon::Warning);
    // Neither Store() nor SaveToFile() was called here: the new password is expected in the task
    // file as soon as the password dialog is accepted.
    TTask reread("Sealed");
    reread.LoadFromFile();
    EXPECT_FALSE(reread.PasswordUnreadable());
    EXPECT_EQ(reread.Password, "new secret");
}

TEST_F(TaskPropertiesTest, OpticumPlacesItsPageAfterTheBuiltInPages) {
    test::PluginFolder folder;
    // The built plug-in is copied into a folder of its own, so it is the one plug-in loaded and
    // its library can be recognised by path afterwards.
    std::filesystem::copy_file(test::binPath("Opticum.plu"), folder.dir() / "Opticum.plu");
    const TPluginsList plugins = folder.load();
    OptionsList options;
    TTask task("Daily");
    {
        TPropTask dialog(task, false);
        dialog.Fill();
        QWidget mainWindow;
        dialog.HostPluginPages(plugins, options, &mainWindow);
        auto* pages = Find<QTabWidget>(dialog, "Pages");
        // Seven tabs with "Notifications" at index 5 leave index 6, the end of the row, for the
        // plug-in's page.
        ASSERT_EQ(pages->count(), 7);
        EXPECT_EQ(pages->tabText(5), "Notifications");
        dialog.SavePluginPages();
    }
    // SavePluginPages() has to leave the page's variables in the task. They are checked after the
    // dialog is gone, and so is the library, which must not stay loaded once its page is closed.
    EXPECT_NE(task.Vars.GetVar("Opticum_Enable"), TVarList::NotFound);
    EXPECT_FALSE(test::AnyLibraryLoadedFrom(folder.path()));
}

// A new task's properties dialog, shown with the real Opticum page hosted.
struct ShownWithOpticum {
    // Copies the file and loads it in one step, so the list below can be a const member set up
    // from the folder declared before it.
    static TPluginsList loadOpticum(const test::PluginFolder& folder) {
        std::filesystem::copy_file(test::binPath("Opticum.plu"), folder.dir() / "Opticum.plu");
        return folder.load();
    }

    // The pages are filled before the plug-in's page is added, and the dialog is shown last, at
    // the size it takes with all of them in place.
    ShownWithOpticum() {
        dialog.Fill();
        dialog.HostPluginPages(plugins, options, &mainWindow);
        dialog.show();
    }

    // The order of the members is needed: the list is loaded from the folder, and the dialog
    // refers to the task and is declared last, so it is destroyed before the things it uses.
    test::PluginFolder folder;
    const TPluginsList plugins = loadOpticum(folder);
    OptionsList options;
    TTask task{QStringLiteral("Daily")};
    QWidget mainWindow;
    TPropTask dialog{task, false};
};

// On a plug-in page Enter is the dialog's "next field" key for every control but a push
// button: a check box keeps its state (here: burning stays off) and the focus moves on.
TEST_F(TaskPropertiesTest, EnterOnAPluginPageCheckBoxMovesOnWithoutTogglingIt) {
    ShownWithOpticum shown;
    TPropTask& dialog = shown.dialog;
    auto* pages = Find<QTabWidget>(dialog, "Pages");
    // The plug-in's page is the last one. Its control must be on show, as a widget on a hidden
    // page cannot take the focus.
    pages->setCurrentIndex(pages->count() - 1);
    auto* burn = Find<QCheckBox>(dialog, "UseNero");
    ASSERT_FALSE(burn->isChecked());
    burn->setFocus();
    QTest::keyClick(burn, Qt::Key_Return);
    EXPECT_FALSE(burn->isChecked());
    // An unchanged box alone could mean that the key was ignored; the moved focus shows that Enter
    // was handled.
    EXPECT_NE(QApplication::focusWidget(), burn);
    // Space still toggles it, as everywhere.
    burn->setFocus();
    QTest::keyClick(burn, Qt::Key_Space);
    EXPECT_TRUE(burn->isChecked());
    dialog.reject();
}

// At its default size every tab caption shows, also with the burning page; no scroll
// arrows hide a page, and the dialog still fits a small screen.
TEST_F(TaskPropertiesTest, EveryTabCaptionShowsAtTheDefaultSize) {
    ShownWithOpticum shown;
    TPropTask& dialog = shown.dialog;
    QTabBar* tabs = Find<QTabWidget>(dialog, "Pages")->tabBar();
    ASSERT_EQ(tabs->count(), 7);
    // A bar that is too narrow scrolls, and then part of a tab lies outside its rectangle. The
    // failure text gives the tab's right edge and the bar's width.
    for (int tab = 0; tab < tabs->count(); ++tab)
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(tab)))
            << tabs->tabText(tab).toStdString() << " at " << tabs->tabRect(tab).right() << " of "
            << tabs->width();
    EXPECT_LE(dialog.width(), 1000);
    EXPECT_LE(dialog.height(), 740);
    dialog.reject();
}

// A style that gives the buttons of a box icons, as some desktops' styles do.
class ButtonsWithIcons : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Answers the one question about button icons with 1, for yes, and passes the rest to the
    // wrapped style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        return hint == SH_DialogButtonBox_ButtonsHaveIcons
                   ? 1
                   : QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// With button icons Help shows the program's help icon (the style's own reads as a red
// cross); without, Help has none either.
TEST_F(TaskPropertiesTest, HelpButtonsShowTheHelpIconWhereButtonsHaveIcons) {
    // QIcon has no comparison, so icons are drawn at one fixed size and compared as images.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const QImage help = picture(Icons::Get("help"));
    ASSERT_FALSE(help.isNull());
    // Taken before the first change, since setStyle() deletes the style it replaces. Each pass
    // builds a new style from the name, and the last one leaves the plain style in place for the
    // tests that follow.
    const QString plainStyle = QApplication::style()->name();
    for (const bool icons : {true, false}) {
        QApplication::setStyle(icons ? new ButtonsWithIcons(QStyleFactory::create(plainStyle))
                                     : QStyleFactory::create(plainStyle));
        // The dialogs are made after the style is set, because their button boxes ask for the hint
        // while the buttons are created.
        TTask task;
        TPropTask properties(task, true);
        TSheldue schedule;
        TTemplForm templates;
        for (QDialog* dialog :
             std::initializer_list<QDialog*>{&properties, &schedule, &templates}) {
            const QIcon shown = Find<QPushButton>(*dialog, "Help")->icon();
            EXPECT_EQ(shown.isNull(), !icons) << dialog->objectName().toStdString();
            if (icons) {
                EXPECT_EQ(picture(shown), help) << dialog->objectName().toStdString();
            }
        }
    }
}

// The file browser over a folder with a file, a folder, a hidden file and a hidden
// folder; what "Add" hands to the list of the page shown.
class FileBrowserTest : public TaskPropertiesTest {
protected:
    // The entries are written under "home" in the isolated folder, and the paths are built from
    // QDir::homePath(); the tests count on these being the same folder.
    FileBrowserTest() {
        home.dir().write("home/a.txt", "a");
        home.dir().write("home/docs/b.txt", "b");
        home.dir().write("home/.hidden", "h");
        home.dir().mkdir("home/.config/app");
        folder = QDir::homePath();
    }
    // Opens the browser on the page, selects the rows (the last one current, as a click
    // makes it), types the text when given, presses "Add" and gives the list's rows.
    QStringList Add(const char* page, const QStringList& selected,
                    const std::optional<QString>& typed = std::nullopt) {
        // The page comes before the browser, since "Add" puts the entries into the list of the
        // page on show.
        ShowPage(properties, page);
        TSelectFile browser(properties);
        // QFileSystemModel reads folders in the background, so rows can be selected only after
        // loading has finished.
        EXPECT_TRUE(QTest::qWaitFor([&] { return browser.FolderLoaded(); }));
        auto* view = Find<QTreeView>(browser, "ShellListView");
        auto* files = static_cast<QFileSystemModel*>(view->model());
        // Select without Clear keeps the earlier rows, so the selection grows, and the last name
        // becomes the current row.
        for (const QString& name : selected)
            view->selectionModel()->setCurrentIndex(files->index(folder + '/' + name),
                                                    QItemSelectionModel::Select |
                                                        QItemSelectionModel::Rows);
        // An optional, because leaving the field as the selection filled it is different from
        // typing an empty text.
        if (typed)
            Field(browser, "FileName")->setText(*typed);
        Find<QPushButton>(browser, "add")->click();
        QStringList rows = Rows(properties, ShownListName(page));
        // Sorted, so the expected lists do not depend on the order of adding; names with a leading
        // dot come first.
        rows.sort();
        return rows;
    }
    // The counterpart of the dialog's own choice: any page other than these two stands for the
    // exclusions.
    static const char* ShownListName(const char* page) {
        const QString name = QString::fromLatin1(page);
        return name == "fileList" ? "ListFile" : name == "CopyTo" ? "ListCopy" : "ListNot";
    }
    QString Path(const QString& name) const { return folder + '/' + name; }

    TTask task;
    TPropTask properties{task, true};
    QString folder;
};

TEST_F(FileBrowserTest, AMaskTypedWithNoRowSelectedIsAddedOnce) {
    // No file matches the mask, as "docs" holds a text file only; the typed text is added as it
    // is, without a look at the disk.
    EXPECT_EQ(Add("fileList", {}, Path("docs/*.pdf")), QStringList({Path("docs/*.pdf")}));
}

TEST_F(FileBrowserTest, AnEmptyFieldWithNoRowSelectedAddsNothing) {
    EXPECT_TRUE(Add("fileList", {}).isEmpty());
}

TEST_F(FileBrowserTest, ASelectedRowAddsItsPathAndHiddenEntriesAreReachable) {
    EXPECT_EQ(Add("fileList", {"a.txt"}), QStringList({Path("a.txt")}));
    EXPECT_EQ(Add("notCompress", {".hidden"}), QStringList({Path(".hidden")}));
    // The properties dialog lives for the whole test, so this list still holds ".hidden" from the
    // call before.
    EXPECT_EQ(Add("notCompress", {".config"}), QStringList({Path(".config"), Path(".hidden")}));
}

TEST_F(FileBrowserTest, TheFieldEditedAfterChoosingOneRowIsAddedAsTyped) {
    // One row is selected and the text was edited after that: the text is added, and the folder's
    // own path is not added beside it.
    EXPECT_EQ(Add("fileList", {"docs"}, Path("docs/*.txt")), QStringList({Path("docs/*.txt")}));
}

TEST_F(FileBrowserTest, SeveralSelectedRowsAddTheirOwnPaths) {
    // The one text field cannot stand for three rows, so with several selected each gives its own
    // path, whether file or folder.
    EXPECT_EQ(Add("fileList", {"a.txt", "docs", ".hidden"}),
              QStringList({Path(".hidden"), Path("a.txt"), Path("docs")}));
}

TEST_F(FileBrowserTest, SendToTakesFoldersOnly) {
    EXPECT_TRUE(Add("CopyTo", {"a.txt"}).isEmpty());
    // Two files and no folder add nothing, just like the single file above.
    EXPECT_TRUE(Add("CopyTo", {"a.txt", ".hidden"}).isEmpty());
    EXPECT_EQ(Add("CopyTo", {"docs"}), QStringList({Path("docs")}));
    // In a mixed selection the file is skipped and the folder still taken; "docs" is there from
    // the call before.
    EXPECT_EQ(Add("CopyTo", {"a.txt", ".config"}), QStringList({Path(".config"), Path("docs")}));
}

TEST_F(FileBrowserTest, RowsFillTheFieldAndBackAndTheFolderChainMove) {
    TSelectFile browser(properties);
    EXPECT_EQ(browser.Folder(), folder);
    browser.ShowFolder(Path("docs"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.FolderLoaded(); }));
    auto* view = Find<QTreeView>(browser, "ShellListView");
    auto* files = static_cast<QFileSystemModel*>(view->model());
    // Making a row current is enough to put its full path into the field and the status bar,
    // without a click on "Add".
    view->setCurrentIndex(files->index(Path("docs/b.txt")));
    EXPECT_EQ(Field(browser, "FileName")->text(), Path("docs/b.txt"));
    EXPECT_EQ(Find<QStatusBar>(browser, "StatusBar")->currentMessage(), Path("docs/b.txt"));

    // Goes up one level, from "docs" to the folder the browser started in.
    Find<QPushButton>(browser, "top")->click();
    EXPECT_EQ(browser.Folder(), folder);
    auto* chain = Find<QComboBox>(browser, "ShellComboBox");
    ASSERT_GT(chain->count(), 1);
    // The list runs from the folder on show up to the root, so entry 1 is its parent.
    EXPECT_EQ(chain->itemData(0).toString(), folder);
    EXPECT_EQ(chain->itemData(chain->count() - 1).toString(), "/");
    // The signal is sent by hand, as it reports a choice by the user and setting the index in code
    // does not emit it. The same goes for the row opened below, which leads back down.
    emit chain->activated(1);
    EXPECT_EQ(browser.Folder(), QFileInfo(folder).path());
    emit view->activated(files->index(folder));
    EXPECT_EQ(browser.Folder(), folder);
}

} // namespace
} // namespace vst

namespace vst {
namespace {

// Not a check: saves a picture of each page and sub-dialog into $VST_SCREENSHOT_DIR
// (scripts/screenshots.sh runs it under xvfb-run).
TEST_F(TaskPropertiesTest, DISABLED_SaveScreenshots) {
    const QString folder = qEnvironmentVariable("VST_SCREENSHOT_DIR");
    // Stops before anything is written: without a folder the names would start at the root of the
    // disk.
    ASSERT_FALSE(folder.isEmpty());
    QDir().mkpath(folder);
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        // Lets the events for layout and painting run, so that the picture shows the finished
        // window.
        QTest::qWait(50);
        widget.grab().save(folder + "/" + name + ".png");
    };
    auto task = SavedTask("Daily");
    TPropTask dialog(*task, false);
    dialog.Fill();
    auto* pages = Find<QTabWidget>(dialog, "Pages");
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        save(dialog,
             QStringLiteral("properties-%1-%2").arg(page).arg(pages->widget(page)->objectName()));
    }
    TSheldue schedule;
    save(schedule, "schedule-entry");
    TSelectFile browser(dialog);
    browser.ShowFolder(home.data());
    // Without this wait the picture could show a list that is still empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.FolderLoaded(); }));
    save(browser, "file-browser");
    home.dir().mkdir("home/Documents");
    home.dir().mkdir("home/.ssh");
    home.dir().write("home/.bashrc", "x");
    TTemplForm templates;
    // The path is a macro set when the tests are built, so the picture shows the templates shipped
    // with the program.
    templates.LoadTemplates(QStringLiteral(VST_SHIPPED_TEMPLATES));
    save(templates, "template-collection");
}

} // namespace
} // namespace vst
