// The window over a task list that changes under it: task files added, removed and renamed
// on disk (as vst-cli task add does) while a view, a selection or a question is open, and
// tasks deleted in the window while the status display keeps refreshing.
#include "MainWindowFixture.h"

#include "QtApp.h"
#include "RecordingUi.h"
#include "TQSStatusBar.h"

#include <QComboBox>
#include <QFile>
#include <QTest>
#include <QTreeView>

namespace vst::test {
namespace {

// Scripted answers of Yes, each given only after the step has run inside the question.
class AnsweringUi : public RecordingUi {
public:
    explicit AnsweringUi(std::function<void(const QString&)> step)
        : RecordingUi(true), step_(std::move(step)) {}

    bool AskYesNo(const QString& text) override {
        step_(text);
        return RecordingUi::AskYesNo(text);
    }

private:
    std::function<void(const QString&)> step_;
};

class MainWindowReloadTest : public MainWindowFixture {
protected:
    TQSStatusBar* Status() const { return window->findChild<TQSStatusBar*>("StatusBar"); }
    QComboBox* Picker() const { return window->findChild<QComboBox*>("SelTask"); }

    // What another program does in Tasks/: one task file comes, another goes; returns
    // once the window's program has reloaded its list.
    void AddAndRemoveOnDisk(const QString& added, const QString& removed) {
        if (!added.isEmpty())
            WriteTask(added);
        if (!removed.isEmpty()) {
            ASSERT_TRUE(QFile::remove(home.tasks() + '/' + removed + ".ini"));
        }
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return (added.isEmpty() || core->Tasks().ByKey(added)) &&
                   (removed.isEmpty() || !core->Tasks().ByKey(removed));
        }));
    }

    void OpenArchivesOf(const QString& task) {
        Select({task});
        Action("caExtract")->trigger();
        ASSERT_EQ(window->CurrentView(), TMainFormZEL1298765::View::Archives);
    }

    QStringList SelectedCaptions() const {
        QStringList captions;
        for (const QModelIndex& row : List()->selectionModel()->selectedRows())
            captions << row.data().toString();
        return captions;
    }

    // Panel 0 says what is selected once the window has caught up with the rows.
    void ExpectSelectionText(const QString& text) {
        EXPECT_TRUE(ProcessEventsUntil([&] { return Status()->PanelText(0) == text; }, 5000))
            << Status()->PanelText(0).toStdString() << " / " << text.toStdString();
    }
};

// The archive view stays on its task through a reload, and what acts from it acts on that
// task: the Test command, and Enter on "..." back to the task's row.
TEST_F(MainWindowReloadTest, ArchiveViewKeepsItsTaskThroughAReload) {
    WriteTask("Alpha");
    WriteTask("Docs");
    WriteTask("Gone");
    Open();
    const QString archive = MakeArchive("Docs", 1);
    OpenArchivesOf("Docs");
    QStringList started;
    QObject::connect(core.get(), &AppCore::ArchiveOperationStarted,
                     [&](const QString& key) { started << key; });

    AddAndRemoveOnDisk("Added", "Gone");
    EXPECT_EQ(window->CurrentView(), TMainFormZEL1298765::View::Archives);
    EXPECT_EQ(Column(0), QStringList({"...", archive}));
    EXPECT_TRUE(Picker()->currentText().startsWith("Docs, "))
        << Picker()->currentText().toStdString();
    EXPECT_EQ(Picker()->count(), 3);

    RecordingUi ui(true);
    Select({QFileInfo(archive).fileName()});
    Action("caTest")->trigger();
    EXPECT_EQ(started, QStringList({"Docs"}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !core->IsBusy(); }));

    AddAndRemoveOnDisk("Later", "Alpha");
    List()->setCurrentIndex(List()->model()->index(0, 0));
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(window->CurrentView(), TMainFormZEL1298765::View::Tasks);
    EXPECT_EQ(SelectedCaptions(), QStringList({"Docs"}));
    ExpectSelectionText("Task: Docs");
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
}

TEST_F(MainWindowReloadTest, ArchiveViewOfATaskRemovedOnDiskReturnsToTheTaskView) {
    WriteTask("Docs");
    WriteTask("Mail");
    Open();
    MakeArchive("Docs", 1);
    OpenArchivesOf("Docs");
    AddAndRemoveOnDisk({}, "Docs");
    EXPECT_EQ(window->CurrentView(), TMainFormZEL1298765::View::Tasks);
    EXPECT_EQ(Column(0), QStringList({"Mail"}));
    ASSERT_EQ(Picker()->count(), 1);
    EXPECT_TRUE(Picker()->itemText(0).startsWith("Mail, "));
    EXPECT_TRUE(Action("caSelectAll")->isEnabled());
    EXPECT_FALSE(Action("caTest")->isVisible());
}

// The task goes while "Extract ...?" is open: the restore does nothing and says why.
TEST_F(MainWindowReloadTest, RestoreWhoseTaskWentDuringTheQuestionSaysSo) {
    WriteTask("Docs");
    WriteTask("Mail");
    Open();
    const QString archive = MakeArchive("Docs", 1);
    OpenArchivesOf("Docs");
    bool started = false;
    QObject::connect(core.get(), &AppCore::ArchiveOperationStarted, [&] { started = true; });
    AnsweringUi ui([&](const QString& question) {
        if (question.startsWith("Extract "))
            AddAndRemoveOnDisk({}, "Docs");
    });
    Select({QFileInfo(archive).fileName()});
    Action("caExtractFile")->trigger();
    EXPECT_EQ(ui.questions, QStringList({"Extract " + archive + "?", "Create reserve backup?"}));
    EXPECT_EQ(ui.messages, QStringList({"The task \"Docs\" no longer exists."}));
    EXPECT_FALSE(started);
    EXPECT_FALSE(core->IsBusy());
    EXPECT_EQ(window->CurrentView(), TMainFormZEL1298765::View::Tasks);
}

// The second "move ... to the Trash?" question stays open while the status display
// refreshes: the first task is gone from the rows by then, and once both are deleted
// panel 0 names the task selected afterwards.
TEST_F(MainWindowReloadTest, DeletingTwoTasksReadsOnlyTasksThatAreStillThere) {
    WriteTask("Alpha");
    WriteTask("Beta");
    WriteTask("Gamma");
    Open();
    MakeArchive("Alpha", 1);
    MakeArchive("Beta", 1);
    QStringList rowsDuringQuestions;
    AnsweringUi ui([&](const QString&) {
        rowsDuringQuestions << Column(0).join(',');
        // The status display has refreshed at least once while the question is open.
        Status()->SetPanelText(1, "question open");
        ASSERT_TRUE(ProcessEventsUntil([&] { return Status()->PanelText(1) != "question open"; }));
    });
    Select({"Alpha", "Beta"});
    ExpectSelectionText("Selected 2 tasks");
    Action("delTask")->trigger();
    EXPECT_EQ(ui.questions.size(), 2) << ui.questions.join('\n').toStdString();
    EXPECT_EQ(rowsDuringQuestions, QStringList({"Alpha,Beta,Gamma", "Beta,Gamma"}));
    EXPECT_EQ(Column(0), QStringList({"Gamma"}));
    EXPECT_EQ(SelectedCaptions(), QStringList({"Gamma"}));
    ExpectSelectionText("Task: Gamma");
}

// A renamed file is another task: its row goes and a new one comes; the rest of the
// selection and the picker stay.
TEST_F(MainWindowReloadTest, RenamingASelectedTaskFileOnDiskKeepsTheRestOfTheSelection) {
    WriteTask("Docs");
    WriteTask("Mail");
    Open();
    Select({"Docs", "Mail"});
    ExpectSelectionText("Selected 2 tasks");
    ASSERT_TRUE(QFile::rename(home.tasks() + "/Docs.ini", home.tasks() + "/Papers.ini"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return core->Tasks().ByKey("Papers") != nullptr; }));
    EXPECT_EQ(Column(0), QStringList({"Mail", "Papers"}));
    EXPECT_EQ(SelectedCaptions(), QStringList({"Mail"}));
    ExpectSelectionText("Task: Mail");
    ASSERT_EQ(Picker()->count(), 2);
    // The picker follows the selection once the reload's rows have settled.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Picker()->currentText().startsWith("Mail, "); }))
        << Picker()->currentText().toStdString();
    EXPECT_TRUE(Picker()->itemText(1).startsWith("Papers, "));
}

} // namespace
} // namespace vst::test
