/*
 * Creates, edits, renames, copies, deletes and re-passwords tasks through the window's commands
 * and dialogs, then compares the list, the core's task objects and the files on disk. A modal
 * dialog holds up the trigger() or click() that opened it, so its handler is registered with
 * WhenModalShown beforehand, and a dialog opened from another one gets its handler inside the
 * first handler. Failures are provoked by damaging, removing or locking files under the program
 * and show up as messages in a RecordingUi. Where storage matters, the file is read again through
 * a fresh TTask or as plain bytes.
 */
#include "MainWindowFixture.h"

#include "TSelectFile.h"

#include "FaultInjection.h"
#include "Options.h"
#include "Paths.h"
#include "Process.h"
#include "QtApp.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

namespace vst::test {
namespace {

class TaskCommandsTest : public MainWindowFixture {
protected:
    // Every file of the data folder with its bytes.
    QMap<QString, QByteArray> DataFiles() const {
        // Two such maps are equal only if paths and bytes agree, so one comparison catches an
        // added, a removed and a changed file.
        QMap<QString, QByteArray> files;
        QDirIterator it(home.data(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            files.insert(it.filePath(), file.readAll());
        }
        return files;
    }
    QString TaskFile(const QString& name) const { return TasksFolder() + "/" + name + ".ini"; }
    // The name must belong to a QLineEdit of the dialog, since the result of findChild is used
    // unchecked. setText does not emit editingFinished; a test that needs the signal emits it
    // itself.
    static void SetField(QWidget& dialog, const char* name, const QString& text) {
        dialog.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    }
    // On the properties page, "Add" opens the file browser on the home folder; there the
    // user opens the folders of the path (row by row), selects the rows named (none: the
    // text is typed as a mask), adds and finishes.
    static void AddThroughBrowser(QWidget& properties, const char* page, const char* button,
                                  const QString& path, const QStringList& rows,
                                  const QString& typed = {}) {
        auto* pages = properties.findChild<QTabWidget*>("Pages");
        pages->setCurrentWidget(properties.findChild<QWidget*>(page));
        // The lambda may hold references to the arguments because the click at the end returns
        // only when the browser has closed.
        WhenModalShown([&](QWidget& modal) {
            auto& browser = static_cast<TSelectFile&>(modal);
            auto* view = browser.findChild<QTreeView*>("ShellListView");
            auto* files = static_cast<QFileSystemModel*>(view->model());
            // QFileSystemModel fills a folder in the background, so rows are looked up only once
            // the browser reports it loaded.
            const auto loaded = [&] {
                EXPECT_TRUE(QTest::qWaitFor([&] { return browser.FolderLoaded(); }));
            };
            // Uses the folder open at the time of the call: after a step into Made, row("cache")
            // means Made/cache.
            const auto row = [&](const QString& name) {
                return files->index(browser.Folder() + '/' + name);
            };
            loaded();
            // An empty path gives no parts, so the browser stays in the home folder; "Made" gives
            // one step.
            for (const QString& folder : path.split('/', Qt::SkipEmptyParts)) {
                emit view->activated(row(folder));
                loaded();
            }
            // Select without Clear adds to the selection, so several names can be picked; Rows
            // takes the entire row, not just one cell.
            for (const QString& name : rows)
                view->selectionModel()->setCurrentIndex(row(name), QItemSelectionModel::Select |
                                                                       QItemSelectionModel::Rows);
            if (!typed.isEmpty())
                SetField(browser, "FileName", typed);
            browser.findChild<QPushButton*>("add")->click();
            browser.findChild<QPushButton*>("closebtn")->click();
        });
        properties.findChild<QPushButton*>(button)->click();
    }
};

TEST_F(TaskCommandsTest, NewTaskThroughTheDialogJoinsTheListAndItsFile) {
    Open();
    // With this option newTask goes straight to the properties dialog instead of the template
    // collection.
    core->Options().Set(opt::TplDisable, "1");
    const QString out = QString::fromStdString((home.dir() / "out").string());
    QDir().mkpath(out);
    WhenModalShown([&](QWidget& dialog) {
        EXPECT_EQ(dialog.objectName(), "TPropTask");
        SetField(dialog, "taskName", "Made");
        SetField(dialog, "Title", "made");
        SetField(dialog, "path", out + "/");
        dialog.findChild<QPushButton*>("OK")->click();
    });
    Action("newTask")->trigger();
    ASSERT_TRUE(QFileInfo::exists(TaskFile("Made")));
    EXPECT_TRUE(Column(0).contains("Made"));
    // Selected, so its first backup is one click away.
    const QModelIndexList selected = List()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].data().toString(), "Made");
    EXPECT_TRUE(Action("run")->isEnabled());
    const TTask* task = core->Tasks().Find("Made");
    ASSERT_NE(task, nullptr);
    // The path was typed with a slash at the end and is kept without it.
    EXPECT_EQ(task->TargetPath, out);
    EXPECT_EQ(task->PResult, "Unknown");
}

// Made only through the dialogs and run from the window: the archive holds the folder
// chosen in the browser, hidden files too, and nothing that an exclusion names.
TEST_F(TaskCommandsTest, TaskMadeInTheDialogsBacksUpTheChosenFilesAndNotTheExcluded) {
    for (const char* file : {"Made/notes.txt", "Made/.profile", "Made/sub/deep.txt",
                             "Made/sub/scratch.tmp", "Made/cache/blob.bin", "Made/old.tmp"})
        home.dir().write(std::string("home/") + file, file);
    home.dir().write("home/Other/unrelated.txt", "not chosen");
    const QString out = QString::fromStdString((home.dir() / "out").string());
    QDir().mkpath(out);
    Open();
    core->Options().Set(opt::TplDisable, "1");
    WhenModalShown([&](QWidget& dialog) {
        SetField(dialog, "taskName", "Made");
        // Stands for leaving the name field, which setText alone does not signal; no Title is
        // entered in this test.
        emit dialog.findChild<QLineEdit*>("taskName")->editingFinished();
        SetField(dialog, "path", out + "/Made");
        AddThroughBrowser(dialog, "fileList", "fileAdd", {}, {"Made"});
        // No row is selected, so the typed mask itself is added; the next call opens Made and
        // picks the folder cache in it.
        AddThroughBrowser(dialog, "notCompress", "notAdd", {}, {}, "*.tmp");
        AddThroughBrowser(dialog, "notCompress", "notAdd", "Made", {"cache"});
        dialog.findChild<QPushButton*>("OK")->click();
    });
    Action("newTask")->trigger();
    const TTask* made = core->Tasks().Find("Made");
    ASSERT_NE(made, nullptr);
    const QString chosen = QDir::homePath() + "/Made";
    EXPECT_EQ(made->Include, QStringList({chosen}));
    // The entries keep the order they were added in: the mask stays as typed, the picked folder
    // becomes a full path.
    EXPECT_EQ(made->Exclude, QStringList({"*.tmp", chosen + "/cache"}));

    Select({"Made"});
    Action("run")->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !core->IsBusy(); }, 60000));
    EXPECT_EQ(made->PResult, "Success");
    const QStringList archives = QDir(out + "/Made").entryList({"*.zip"}, QDir::Files);
    ASSERT_EQ(archives.size(), 1);
    const auto listing = runProcess("unzip", {"-l", (out + "/Made/" + archives[0]).toStdString()});
    ASSERT_EQ(listing.exitCode, 0) << listing.output;
    for (const char* kept : {"Made/notes.txt", "Made/.profile", "Made/sub/deep.txt"})
        EXPECT_NE(listing.output.find(kept), std::string::npos) << kept << '\n' << listing.output;
    // ".tmp" covers old.tmp and sub/scratch.tmp, "cache" the excluded folder. The listing also
    // prints the archive's path, so none of these words may occur in the test folder's name.
    for (const char* left : {".tmp", "cache", "unrelated"})
        EXPECT_EQ(listing.output.find(left), std::string::npos) << left << '\n' << listing.output;
}

// The copy keeps every setting but its title, which would give both tasks' archives one
// name in one folder.
TEST_F(TaskCommandsTest, DuplicateKeepsTheFileAndItsModificationTimeWithATitleOfItsOwn) {
    WriteTask("Daily");
    QFile source(TaskFile("Daily"));
    ASSERT_TRUE(source.open(QIODevice::ReadWrite));
    // A time long past, so a copy stamped with the moment of its creation would be noticed.
    const QDateTime then(QDate(2021, 3, 4), QTime(5, 6, 7));
    ASSERT_TRUE(source.setFileTime(then, QFileDevice::FileModificationTime));
    source.close();
    Open();
    Select({"Daily"});
    Action("copyTask")->trigger();
    const QFileInfo copy(TaskFile("Daily 1"));
    ASSERT_TRUE(copy.isFile());
    EXPECT_EQ(copy.lastModified(), then);
    QFile copied(copy.filePath());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    QFile original(TaskFile("Daily"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The task name gets " 1" and the title plain "1": Daily becomes Daily 1 and Daily1. With that
    // one line exchanged, the bytes must be equal.
    EXPECT_EQ(copied.readAll(), original.readAll().replace("ArcName=Daily\n", "ArcName=Daily1\n"));
    EXPECT_EQ(Column(0), QStringList({"Daily", "Daily 1"}));
}

TEST_F(TaskCommandsTest, CancelInEitherDialogLeavesEveryFileUnchanged) {
    WriteTask("Daily");
    Open();
    Select({"Daily"});
    const auto before = DataFiles();
    // The template collection, then (tpl_disable) the properties dialog, then editing.
    WhenModalShown([](QWidget& dialog) {
        EXPECT_EQ(dialog.objectName(), "TTemplForm");
        static_cast<QDialog&>(dialog).reject();
    });
    Action("newTask")->trigger();
    core->Options().Set(opt::TplDisable, "1");
    WhenModalShown([](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    Action("newTask")->trigger();
    Select({"Daily"});
    WhenModalShown([this](QWidget& dialog) {
        // Editing is set while the dialog is open and has to be cleared by a cancel as well.
        EXPECT_TRUE(core->Tasks().Find("Daily")->Editing);
        SetField(dialog, "taskName", "Other");
        static_cast<QDialog&>(dialog).reject();
    });
    Action("editTask")->trigger();
    EXPECT_FALSE(core->Tasks().Find("Daily")->Editing);
    EXPECT_EQ(DataFiles(), before);
    EXPECT_EQ(core->Tasks().Count(), 1);
}

TEST_F(TaskCommandsTest, RenamingATaskMovesItsFile) {
    WriteTask("Daily");
    Open();
    Select({"Daily"});
    WhenModalShown([](QWidget& dialog) {
        SetField(dialog, "taskName", "Nightly");
        dialog.findChild<QPushButton*>("OK")->click();
    });
    Action("editTask")->trigger();
    // The file is named after the task, so a new name must leave no Daily.ini behind, or the
    // folder would hold the same task twice.
    EXPECT_FALSE(QFileInfo::exists(TaskFile("Daily")));
    EXPECT_TRUE(QFileInfo::exists(TaskFile("Nightly")));
    EXPECT_EQ(Column(0), QStringList({"Nightly"}));
}

TEST_F(TaskCommandsTest, DeletedTaskGoesToTheTrash) {
    WriteTask("Daily");
    Open();
    RecordingUi ui(true);
    Select({"Daily"});
    Action("delTask")->trigger();
    EXPECT_FALSE(QFileInfo::exists(TaskFile("Daily")));
    // The trash of the desktop standard under the test's own home, where the folder files holds
    // the items themselves.
    EXPECT_TRUE(QFileInfo::exists(QDir::homePath() + "/.local/share/Trash/files/Daily.ini"));
    EXPECT_TRUE(Column(0).isEmpty());
}

TEST_F(TaskCommandsTest, ChangePasswordReplacesAnUnreadableSealedPassword) {
    home.writeTask("Sealed", "[Parameters]\nArcName=Sealed\nPassword=vstsealed1:Z2FyYmFnZQ==\n");
    Open();
    RecordingUi ui;
    Select({"Sealed"});
    WhenModalShown([](QWidget& dialog) {
        SetField(dialog, "pass1", "fresh");
        SetField(dialog, "pass2", "fresh");
        static_cast<QDialog&>(dialog).accept();
    });
    Action("caChPassword")->trigger();
    // A second object reads the file, so the check is of what was stored and not of the copy in
    // memory.
    TTask reread("Sealed");
    reread.LoadFromFile();
    EXPECT_FALSE(reread.PasswordUnreadable());
    EXPECT_EQ(reread.Password, "fresh");
}

// Writing the task file fails in two ways people meet: a damaged key file (the password
// cannot be sealed) and a folder that cannot be written.
TEST_F(TaskCommandsTest, SetPasswordThatCannotBeStoredKeepsTheOldOneAndSaysWhy) {
    const QString key = ConfigFolder() + "/secret.key";
    for (const bool damagedKey : {true, false}) {
        SCOPED_TRACE(damagedKey ? "damaged key file" : "read-only Tasks folder");
        WriteTask("Docs");
        // A key left by the round before would change the failure being tested, so each round
        // begins without one.
        QFile::remove(key);
        if (damagedKey) {
            QDir().mkpath(ConfigFolder());
            QFile damaged(key);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write("not a key");
        }
        Open();
        RecordingUi ui;
        // Filled only after Open, so the start can still write, and released right after the
        // command, before the window closes.
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (!damagedKey) {
            readOnly = std::make_unique<ReadOnlyFolder>(TasksFolder());
            // When the guard could not make the folder read-only, the failure cannot be provoked
            // and the round is skipped.
            if (!readOnly->active()) {
                Close();
                continue;
            }
        }
        Select({"Docs"});
        WhenModalShown([](QWidget& properties) {
            WhenModalShown([](QWidget& password) {
                SetField(password, "pass1", "new");
                SetField(password, "pass2", "new");
                static_cast<QDialog&>(password).accept();
            });
            // The password dialog stores its result at once: the properties dialog is cancelled
            // afterwards, so the attempt to write cannot come from its OK.
            properties.findChild<QPushButton*>("passButton")->click();
            static_cast<QDialog&>(properties).reject();
        });
        Action("editTask")->trigger();
        readOnly.reset();
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.icons.front(), UiPort::Icon::Error);
        EXPECT_NE(ui.messages.front(), "Password has been changed!");
        // The task was written without a password, so the old one is empty. It has to survive in
        // memory here and in the file below.
        EXPECT_EQ(core->Tasks().Find("Docs")->Password, "");
        Close();
        QFile::remove(key);
        TTask reread("Docs");
        reread.LoadFromFile();
        EXPECT_EQ(reread.Password, "");
    }
}

// The defaults for the next task cannot be kept (vst.ini cannot be replaced): the new
// task is there all the same, and the user is told.
TEST_F(TaskCommandsTest, NewTaskStaysWhenItsDefaultsCannotBeKept) {
    Open();
    RecordingUi ui;
    core->Options().Set(opt::TplDisable, "1");
    const QString out = QString::fromStdString((home.dir() / "out").string());
    QDir().mkpath(out);
    ASSERT_TRUE(QFile::remove(SettingsFile()));
    // A file cannot replace a folder of the same name, so saving the settings fails while the
    // Tasks folder stays writable.
    ASSERT_TRUE(QDir().mkpath(SettingsFile())); // a folder where the file was
    WhenModalShown([&](QWidget& dialog) {
        SetField(dialog, "taskName", "Made");
        SetField(dialog, "Title", "made");
        SetField(dialog, "path", out + "/");
        dialog.findChild<QPushButton*>("OK")->click();
        // The tip of the day comes next: vst.ini, which turns it off, is gone.
        WhenModalShown([](QWidget& tips) { static_cast<QDialog&>(tips).reject(); }, 2000);
    });
    Action("newTask")->trigger();
    EXPECT_TRUE(QFileInfo::exists(TaskFile("Made")));
    EXPECT_TRUE(Column(0).contains("Made"));
    ASSERT_EQ(ui.messages.size(), 1) << ui.messages.join('\n').toStdString();
    EXPECT_EQ(ui.icons.front(), UiPort::Icon::Error);
    QDir(SettingsFile()).removeRecursively();
}

// One copy that fails is shown; the other selected tasks are still duplicated.
TEST_F(TaskCommandsTest, DuplicateShowsAFailedCopyAndMakesTheOthers) {
    WriteTask("Alpha");
    WriteTask("Beta");
    Open();
    RecordingUi ui;
    Select({"Alpha", "Beta"});
    ASSERT_TRUE(QFile::remove(TaskFile("Alpha"))); // gone before the command runs
    // No events are handled since the removal, so the list still has Alpha selected and the
    // command meets its missing file.
    Action("copyTask")->trigger();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.icons.front(), UiPort::Icon::Error);
    EXPECT_FALSE(QFileInfo::exists(TaskFile("Alpha 1")));
    EXPECT_TRUE(QFileInfo::exists(TaskFile("Beta 1")));
    EXPECT_TRUE(Column(0).contains("Beta 1"));
}

} // namespace
} // namespace vst::test
