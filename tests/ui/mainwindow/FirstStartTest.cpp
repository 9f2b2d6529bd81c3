/*
 * Walks through the first-start assistant in a private home and checks what reaches the disk and
 * the core's task list. The pages come in a fixed order: what to back up, where to, when, and what
 * to keep; accept() then makes the task, while reject() must leave no trace. Home files are
 * written before the core and the assistant are created, so both start from them. The last test
 * bypasses the pages and hands its choices straight to MakeFirstTask.
 */
#include "MainWindowFixture.h"

#include "FirstStart.h"

#include "FirstTask.h"
#include "Paths.h"
#include "Task.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include <sys/stat.h>

namespace vst::test {
namespace {

// Uses the inherited core but never calls Open(), so there is no main window and the base class's
// Close() returns at once.
class FirstStartTest : public MainWindowFixture {
protected:
    FirstStartTest() {
        home.dir().write("home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        home.dir().write("home/Docs/letter.txt", "dear\n");
        home.dir().write("home/.ssh/known_hosts", "host\n");
        core = std::make_unique<AppCore>(false);
        core->Start();
        assistant = std::make_unique<FirstStart>(*core, nullptr, VST_SHIPPED_TEMPLATES);
        assistant->show();
    }
    // The assistant was given a reference to the core, so it goes first.
    ~FirstStartTest() override { assistant.reset(); }

    // Reports a missing child by name. It uses EXPECT because fatal assertions cannot be used in a
    // function that returns a value.
    template <typename T> T* Field(const char* name) const {
        auto* field = assistant->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(field, nullptr) << name;
        return field;
    }
    // Returns null when no row has exactly this caption, which is why tests assert on it before
    // using the row.
    QListWidgetItem* WhatRow(const QString& caption) const {
        const auto rows = Field<QListWidget>("listWhat")->findItems(caption, Qt::MatchExactly);
        return rows.isEmpty() ? nullptr : rows.front();
    }
    // Every file under the home's folders that the assistant may write to.
    QStringList FilesMade() const {
        QStringList files;
        for (const QString& root : {home.data(), QDir::homePath() + "/.config"}) {
            // Folders and hidden entries are listed too, so even an empty directory left behind
            // would show up in a comparison.
            QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        // QDirIterator promises no order, and the lists are compared as a whole.
        files.sort();
        return files;
    }
    QString AutostartFile() const {
        return QDir::homePath() + "/.config/autostart/Vestary.desktop";
    }

    std::unique_ptr<FirstStart> assistant;
};

TEST_F(FirstStartTest, MakesTheChosenTaskInAFolderItCanWrite) {
    ASSERT_NE(WhatRow("Documents"), nullptr);
    ASSERT_NE(WhatRow("SSH keys and settings"), nullptr);
    EXPECT_EQ(WhatRow("Documents")->checkState(), Qt::Checked);
    // With this row off, Documents is the only source left, and Include must hold exactly one
    // entry.
    WhatRow("SSH keys and settings")->setCheckState(Qt::Unchecked);
    assistant->next();
    EXPECT_EQ(Field<QListWidget>("listWhere")->currentItem()->text(), "On this computer");
    EXPECT_TRUE(Field<QLabel>("whereNote")->text().contains("Archives/MyBackup"));
    assistant->next();
    Field<QRadioButton>("AtLogin")->click();
    // Running at login needs the program to start with the session, so that choice is fixed and
    // the autostart file is expected at the end.
    EXPECT_FALSE(Field<QCheckBox>("StartWithSession")->isEnabled());
    assistant->next();
    // The four numbers all differ, so values stored in the wrong field would be noticed.
    Field<QSpinBox>("KeepDaily")->setValue(5);
    Field<QSpinBox>("KeepWeekly")->setValue(0);
    Field<QSpinBox>("KeepMonthly")->setValue(3);
    Field<QSpinBox>("MaxSize")->setValue(700);
    assistant->accept();
    EXPECT_FALSE(assistant->isVisible());

    ASSERT_EQ(core->Tasks().Count(), 1);
    // The task is read back from its file, so the checks below cover what was saved and not just
    // the object in memory.
    TTask stored(QStringLiteral("My backup"));
    ASSERT_TRUE(QFileInfo::exists(stored.FileName()));
    stored.LoadFromFile();
    EXPECT_EQ(stored.Include, QStringList{QDir::homePath() + "/Docs/*.*"});
    EXPECT_EQ(stored.DTFormat, kPerRunDateFormat);
    EXPECT_EQ(stored.Keep, (KeepRules{.Last = 0, .Daily = 5, .Weekly = 0, .Monthly = 3}));
    EXPECT_EQ(stored.MaxSize, 700u);
    EXPECT_FALSE(stored.IsWarning);
    ASSERT_EQ(stored.Schedule.size(), 1u);
    // A login run is stored as a run at midnight. Together with catching up missed runs, checked
    // at the end, it becomes due at the first login after midnight.
    EXPECT_EQ(stored.Schedule[0]->Time, QTime(0, 0));
    EXPECT_TRUE(stored.Schedule[0]->Enabled);
    struct stat info {};
    ASSERT_EQ(::stat(stored.TargetPath.toLocal8Bit().constData(), &info), 0)
        << stored.TargetPath.toStdString();
    // The mask removes the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(stored.TargetPath).isWritable());
    // Logging in only runs the backup when the program starts with the session.
    EXPECT_TRUE(QFileInfo::exists(AutostartFile()));
    EXPECT_TRUE(core->Options().CatchUpMissedRuns());
}

TEST_F(FirstStartTest, SkipLeavesEverythingAsItWas) {
    // Taken after the core has started, so files written by the start itself do not count as
    // changes.
    const QStringList before = FilesMade();
    assistant->next();
    assistant->next();
    assistant->reject();
    EXPECT_EQ(core->Tasks().Count(), 0);
    EXPECT_EQ(FilesMade(), before);
}

TEST_F(FirstStartTest, APlaceThatCannotBeUsedLeadsBackToIt) {
    // An existing regular file stands where a folder is needed, so the target cannot be created.
    const QString file = QString::fromStdString(home.dir().write("not-a-folder", "x").string());
    assistant->next();
    auto* where = Field<QListWidget>("listWhere");
    auto* blocked = new QListWidgetItem("blocked", where);
    // The list keeps each place's path under Qt::UserRole; the caption is only for display.
    blocked->setData(Qt::UserRole, file);
    where->setCurrentItem(blocked);
    assistant->next();
    Field<QCheckBox>("StartWithSession")->setChecked(false);
    assistant->next();
    assistant->accept();
    EXPECT_TRUE(assistant->isVisible());
    // Page 1 is the choice of place. The assistant stays open there, and neither a task nor an
    // autostart file has been made.
    EXPECT_EQ(assistant->currentId(), 1);
    EXPECT_TRUE(Field<QLabel>("whereProblem")->text().contains("is not a folder"));
    EXPECT_EQ(core->Tasks().Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(AutostartFile()));

    where->setCurrentRow(0);
    // From page 1, two steps lead to the last page again. The session box is still unchecked from
    // the first pass, so the autostart file must stay absent although the task is now made.
    assistant->next();
    assistant->next();
    assistant->accept();
    EXPECT_EQ(core->Tasks().Count(), 1);
    EXPECT_FALSE(QFileInfo::exists(AutostartFile()));
}

// A daily time, a remote that gets the copies, and a name another task took meanwhile.
TEST(FirstTask, DailyTimeRemoteCopiesAndAFreeName) {
    IsolatedHome home;
    // Only the task name collides, as this task's archive name is Other. The new task becomes "My
    // backup 2", and its archive name and remote folder follow as MyBackup2, without spaces.
    home.writeTask("My backup", "[Parameters]\nArcName=Other\n");
    FirstTaskChoices choices;
    choices.Include = {"/srv/a/*.*"};
    choices.Folder = "/srv/out";
    choices.Remote = "cloud";
    choices.Time = QTime(21, 30);
    const auto task = MakeFirstTask(choices);
    EXPECT_EQ(task->TaskName, "My backup 2");
    EXPECT_EQ(task->ArcName, "MyBackup2");
    EXPECT_EQ(task->CopyTo, QStringList{"cloud:Vestary/MyBackup2"});
    ASSERT_EQ(task->Schedule.size(), 1u);
    EXPECT_EQ(task->Schedule[0]->Time, QTime(21, 30));
    // A sum of zero means that the run is tied to no day, weekday or month, so it is daily.
    EXPECT_EQ(task->Schedule[0]->Day + task->Schedule[0]->Weekday + task->Schedule[0]->Month, 0);
}

} // namespace
} // namespace vst::test
