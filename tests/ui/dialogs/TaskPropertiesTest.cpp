#include "TPropTask.h"
#include "TSelectFile.h"
#include "TSheldue.h"
#include "TTemplForm.h"

#include "IsolatedHome.h"
#include "NewTaskDefaults.h"
#include "Options.h"
#include "Paths.h"
#include "PluginTestSupport.h"
#include "Process.h"
#include "RecordingUi.h"
#include "Task.h"
#include "TempDir.h"
#include "WidgetsApp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

namespace vst {
namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TaskPropertiesTest : public ::testing::Test {
protected:
    template <typename Control> static Control* Find(QWidget& dialog, const char* name) {
        auto* control = dialog.findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static QLineEdit* Field(QWidget& dialog, const char* name) {
        return Find<QLineEdit>(dialog, name);
    }
    static QStringList Rows(QWidget& dialog, const char* list) {
        QStringList rows;
        const QAbstractItemModel* model = Find<QTreeView>(dialog, list)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        return rows;
    }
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
        task->Tab = 4;
        task->AddScheduleLine({QTime(9, 30, 0), 5, 0, 3, true});
        task->AddScheduleLine({QTime(21, 0, 15), 0, 7, 0, false});
        QDir().mkpath(task->TargetPath);
        task->SaveToFile();
        return task;
    }

    test::WidgetsAppGuard app;
    test::IsolatedHome home;
    test::RecordingUi ui{true};
};

TEST_F(TaskPropertiesTest, NewTaskProposesTheFirstFreeNameAndNameDefaults) {
    TTask task;
    {
        TPropTask dialog(task, true);
        dialog.ApplyNewTaskDefaults();
        EXPECT_EQ(Field(dialog, "taskName")->text(), "NewTask 1");
    }
    home.writeTask("NewTask 1", "[Parameters]\n");
    TPropTask dialog(task, true);
    dialog.ApplyNewTaskDefaults();
    EXPECT_EQ(Field(dialog, "taskName")->text(), "NewTask 2");
    EXPECT_FALSE(Field(dialog, "tempPath")->text().isEmpty());

    Field(dialog, "taskName")->setText("my documents");
    emit Field(dialog, "taskName")->editingFinished();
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
    const Case cases[] = {
        {"  ", "bad\"title", "", "The task name cannot be empty!"},
        {"a:b", "bad\"title", "", nameMessage},
        {"x<y", "", "", nameMessage},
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
        ui.messages.clear();
        ui.icons.clear();
        dialog.accept();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui.messages.isEmpty()) << c.name.toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1) << c.name.toStdString();
        EXPECT_EQ(ui.messages[0], c.message) << c.name.toStdString();
        EXPECT_EQ(ui.icons[0], UiPort::Icon::Error);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

TEST_F(TaskPropertiesTest, EditingKeepsItsOwnNameButNotAnotherTasks) {
    auto task = SavedTask("Daily");
    home.writeTask("Weekly", "[Parameters]\n");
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

TEST_F(TaskPropertiesTest, BackupDirectoryIsMadeOneLevelDeepElseFallsBack) {
    TTask task;
    TPropTask dialog(task, true);
    Field(dialog, "taskName")->setText("T");
    Field(dialog, "path")->setText(home.data() + "/made");
    Field(dialog, "tempPath")->setText(home.data() + "/no-temp");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo(home.data() + "/made").isDir());
    EXPECT_EQ(Field(dialog, "tempPath")->text(), TempFolder());

    TPropTask deeper(task, true);
    Field(deeper, "taskName")->setText("T");
    Field(deeper, "path")->setText(home.data() + "/missing/deeper");
    deeper.accept();
    EXPECT_FALSE(QFileInfo::exists(home.data() + "/missing"));
    EXPECT_EQ(Field(deeper, "path")->text(), "/");
}

TEST_F(TaskPropertiesTest, OkWithoutChangesWritesTheSameFileAndChangesAreStored) {
    auto task = SavedTask("Daily");
    const QByteArray before = FileBytes(task->FileName());
    TTask loaded("Daily");
    loaded.LoadFromFile();
    {
        TPropTask dialog(loaded, false);
        dialog.Fill();
        EXPECT_EQ(Find<QTabWidget>(dialog, "Pages")->currentIndex(), 4);
        EXPECT_EQ(Rows(dialog, "ListFile").size(), 2);
        EXPECT_FALSE(Find<QCheckBox>(dialog, "Aes")->isChecked());
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        dialog.Store();
    }
    loaded.SaveToFile();
    EXPECT_EQ(FileBytes(loaded.FileName()), before);

    TPropTask dialog(loaded, false);
    dialog.Fill();
    Field(dialog, "Title")->setText("Changed");
    Find<QComboBox>(dialog, "DTFormat")->setCurrentIndex(0);
    Field(dialog, "path")->setText(home.data() + "/out/");
    Find<QComboBox>(dialog, "CompressLevel")->setCurrentIndex(9);
    Find<QDoubleSpinBox>(dialog, "MaxSize")->setValue(77);
    Find<QPlainTextEdit>(dialog, "TextWarning")->setPlainText("one\ntwo");
    Find<QSpinBox>(dialog, "MinWarning")->setValue(3);
    Find<QCheckBox>(dialog, "Aes")->setChecked(true);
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
    EXPECT_EQ(reread.Include.size(), 3);
    EXPECT_TRUE(reread.Include.contains(home.data() + "/c/*.*"));
    ASSERT_EQ(reread.Schedule.size(), 2u);
    EXPECT_EQ(reread.Schedule[0]->ToText(), task->Schedule[0]->ToText());
    EXPECT_EQ(reread.Schedule[1]->ToText(), task->Schedule[1]->ToText());
}

TEST_F(TaskPropertiesTest, PathEntriesAreAddedOnceToTheListShown) {
    TTask task;
    TPropTask dialog(task, true);
    ShowPage(dialog, "fileList");
    dialog.AddPathEntry("/Home/Ann/Docs");
    dialog.AddPathEntry(" /home/ann/docs ");
    ShowPage(dialog, "CopyTo");
    dialog.AddPathEntry("/mnt/copy");
    ShowPage(dialog, "common");
    dialog.AddPathEntry("*.tmp");
    EXPECT_EQ(Rows(dialog, "ListFile"), QStringList({"/Home/Ann/Docs"}));
    EXPECT_EQ(Rows(dialog, "ListCopy"), QStringList({"/mnt/copy"}));
    EXPECT_EQ(Rows(dialog, "ListNot"), QStringList({"*.tmp"}));

    // Remove asks first; the user's Yes (RecordingUi) removes.
    ShowPage(dialog, "fileList");
    auto* list = Find<QTreeView>(dialog, "ListFile");
    list->selectAll();
    Find<QAction>(dialog, "delAction")->trigger();
    EXPECT_EQ(ui.questions.last(), "Delete the selected items?");
    EXPECT_TRUE(Rows(dialog, "ListFile").isEmpty());
    EXPECT_FALSE(Find<QAction>(dialog, "clearAction")->isEnabled());
}

TEST_F(TaskPropertiesTest, ScheduleDialogLimitsTheDayByMonth) {
    TSheldue dialog;
    auto* month = Find<QComboBox>(dialog, "s_mon");
    auto* day = Find<QSpinBox>(dialog, "s_day");
    day->setValue(31);
    const std::pair<int, int> limits[] = {{2, 29}, {4, 30}, {0, 31}, {12, 31}, {11, 30}};
    for (const auto& [index, maximum] : limits) {
        month->setCurrentIndex(index);
        EXPECT_EQ(day->maximum(), maximum) << month->currentText().toStdString();
    }
    day->setValue(31);
    month->setCurrentIndex(2);
    EXPECT_EQ(day->value(), 29);
}

TEST_F(TaskPropertiesTest, TheSameScheduleEntryAddedTwiceIsOneRow) {
    TTask task;
    TPropTask dialog(task, true);
    ShowPage(dialog, "sh");
    for (int i = 0; i < 2; ++i) {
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
    dialog.Store();
    ASSERT_EQ(task.Schedule.size(), 1u);
    EXPECT_EQ(task.Schedule[0]->Weekday, 1);
    EXPECT_EQ(task.Schedule[0]->Time, QTime(8, 15, 0));
    EXPECT_TRUE(task.Schedule[0]->Enabled);
}

TEST_F(TaskPropertiesTest, EmptyWarningTextUnchecksThePromptOnClose) {
    TTask task;
    TPropTask dialog(task, true);
    Find<QPlainTextEdit>(dialog, "TextWarning")->setPlainText("   ");
    dialog.reject();
    dialog.Store();
    EXPECT_FALSE(task.IsWarning);
}

TEST_F(TaskPropertiesTest, SetPasswordReplacesAnUnreadableSealedPassword) {
    home.writeTask("Sealed", "[Parameters]\nArcName=Sealed\nPassword=vstsealed1:Z2FyYmFnZQ==\n");
    TTask task("Sealed");
    task.LoadFromFile();
    ASSERT_TRUE(task.PasswordUnreadable());
    TPropTask dialog(task, false);
    dialog.Fill();
    test::WhenModalShown([](QWidget& modal) {
        modal.findChild<QLineEdit*>("pass1")->setText("new secret");
        modal.findChild<QLineEdit*>("pass2")->setText("new secret");
        static_cast<QDialog&>(modal).accept();
    });
    Find<QPushButton>(dialog, "passButton")->click();
    EXPECT_EQ(ui.messages.last(), "Password has been changed!");
    EXPECT_EQ(ui.icons.back(), UiPort::Icon::Warning);
    TTask reread("Sealed");
    reread.LoadFromFile();
    EXPECT_FALSE(reread.PasswordUnreadable());
    EXPECT_EQ(reread.Password, "new secret");
}

TEST_F(TaskPropertiesTest, OpticumPlacesItsPageAfterTheBuiltInPages) {
    test::PluginFolder folder;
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
        ASSERT_EQ(pages->count(), 7);
        EXPECT_EQ(pages->tabText(5), "Notifications");
        dialog.SavePluginPages();
    }
    EXPECT_NE(task.Vars.GetVar("Opticum_Enable"), TVarList::NotFound);
    EXPECT_FALSE(test::AnyLibraryLoadedFrom(folder.path()));
}

} // namespace
} // namespace vst

namespace vst {
namespace {

// Not a check: saves a picture of each page and sub-dialog into $VST_SCREENSHOT_DIR
// (scripts/screenshots.sh runs it under xvfb-run).
TEST_F(TaskPropertiesTest, DISABLED_SaveScreenshots) {
    const QString folder = qEnvironmentVariable("VST_SCREENSHOT_DIR");
    ASSERT_FALSE(folder.isEmpty());
    QDir().mkpath(folder);
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.FolderLoaded(); }));
    save(browser, "file-browser");
    home.dir().mkdir("home/Documents");
    home.dir().mkdir("home/.ssh");
    home.dir().write("home/.bashrc", "x");
    TTemplForm templates;
    templates.LoadTemplates(QStringLiteral(VST_SHIPPED_TEMPLATES));
    save(templates, "template-collection");
}

} // namespace
} // namespace vst
