#include "MainWindowFixture.h"

#include "Options.h"
#include "Paths.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTreeView>

namespace vst::test {
namespace {

class TaskCommandsTest : public MainWindowFixture {
protected:
    // Every file of the data folder with its bytes.
    QMap<QString, QByteArray> DataFiles() const {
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
    static void SetField(QWidget& dialog, const char* name, const QString& text) {
        dialog.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    }
};

TEST_F(TaskCommandsTest, NewTaskThroughTheDialogJoinsTheListAndItsFile) {
    Open();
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
    const TTask* task = core->Tasks().Find("Made");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->TargetPath, out);
    EXPECT_EQ(task->PResult, "Unknown");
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
    TTask reread("Sealed");
    reread.LoadFromFile();
    EXPECT_FALSE(reread.PasswordUnreadable());
    EXPECT_EQ(reread.Password, "fresh");
}

} // namespace
} // namespace vst::test
