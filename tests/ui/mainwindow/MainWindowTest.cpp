/*
 * Drives the main window through its named actions, list rows and column header and checks what
 * the user then sees: columns, enabled commands, status panels and files left on disk. Tests that
 * need tasks write them before Open and then act on rows picked with Select. One list widget
 * serves the task view and the archive view, so List and Column mean whichever view is current. A
 * dialog's handler goes to WhenModalShown before the command that opens it, and a local
 * RecordingUi collects messages and answers questions.
 */
#include "MainWindowFixture.h"

#include "HtmlLog.h"
#include "IniFile.h"
#include "LocaleFormat.h"
#include "Paths.h"
#include "QtApp.h"
#include "RecordingUi.h"
#include "TMsgForm.h"
#include "TQSStatusBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>

namespace vst::test {
namespace {

using MainWindowTest = MainWindowFixture;

// The order matters: the result of EnabledOf is compared as a whole list, so a shorter expected
// list must keep the same sequence, as caSelectAll, delTask, copyTask does.
const QStringList taskActions = {"caSelectAll", "caExtract", "editTask",    "delTask",
                                 "copyTask",    "run",       "caChPassword"};
const QStringList archiveActions = {"caSelectAll", "caExtractFile", "InFolder",  "caBrowse",
                                    "caTest",      "caRestore",     "caDelAFile"};

TEST_F(MainWindowTest, OpensOnTheTaskViewWithItsTitleAndFirstTaskSelected) {
    WriteTask("Docs");
    WriteTask("Mail");
    Open();
    EXPECT_EQ(window->windowTitle(), "Vestary 2.2");
    EXPECT_EQ(Column(0), QStringList({"Docs", "Mail"}));
    // The whole list is enabled only while exactly one task is selected, so this also checks that
    // a row is selected from the start.
    EXPECT_EQ(EnabledOf(taskActions), taskActions);
    const auto* picker = window->findChild<QComboBox*>("SelTask");
    ASSERT_EQ(picker->count(), 2);
    EXPECT_TRUE(picker->itemText(0).startsWith("Docs, template: Docs"));
    EXPECT_TRUE(picker->itemText(0).contains(", backup directory: "));
}

// A report line naming an entry with a line break or an escape sequence shows them as
// escapes in the messages window, and its clipboard text carries none of them.
TEST_F(MainWindowTest, MessagesWindowEscapesControlCharacters) {
    Open();
    // The text holds a real escape byte and a real line break; the messages window must turn them
    // into the four characters \x1b and the two characters \n.
    port.AddReportLine(UiPort::ReportIcon::Error,
                       QString::fromUtf8("File: a\x1b[31mb\nc. Message: failed"), QDateTime());
    const auto* messages = window->findChild<TMsgForm*>();
    ASSERT_NE(messages, nullptr);
    const QString text = messages->ClipboardText();
    EXPECT_TRUE(text.contains(QStringLiteral("File: a\\x1b[31mb\\nc. Message: failed")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x1b)));
}

TEST_F(MainWindowTest, ATaskThatNeverRanShowsNoLastRunTime) {
    WriteTask("Fresh");
    WriteTask("Ran");
    const QDateTime ran(QDate(2024, 5, 6), QTime(7, 8, 9));
    IniFile task((home.tasks() + "/Ran.ini").toStdString());
    // Written and expected through the same FormatDateTime, so the test holds whatever format that
    // function uses.
    task.WriteString("Parameters", "PDateTime", FormatDateTime(ran).toStdString());
    task.Save();
    Open();
    EXPECT_EQ(Column(3), QStringList({QString(), FormatDateTime(ran)}));
}

TEST_F(MainWindowTest, EnableRulesFollowTheSelectionInBothViews) {
    WriteTask("Docs");
    WriteTask("Mail");
    Open();
    // No row leaves only caSelectAll; one row allows everything; two rows drop the commands that
    // work on a single task, such as editTask and run.
    const struct {
        QStringList rows;
        QStringList enabled;
    } taskCases[] = {
        {{}, {"caSelectAll"}},
        {{"Docs"}, taskActions},
        {{"Docs", "Mail"}, {"caSelectAll", "delTask", "copyTask"}},
    };
    for (const auto& c : taskCases) {
        Select(c.rows);
        EXPECT_EQ(EnabledOf(taskActions), c.enabled) << c.rows.join(',').toStdString();
        EXPECT_TRUE(Action("newTask")->isEnabled());
    }

    // The archives are made before caExtract because a task without any opens its properties
    // instead of the archive view.
    const QString first = QFileInfo(MakeArchive("Docs", 1)).fileName();
    const QString second = QFileInfo(MakeArchive("Docs", 2)).fileName();
    Select({"Docs"});
    Action("caExtract")->trigger();
    ASSERT_EQ(window->CurrentView(), TMainFormZEL1298765::View::Archives);
    EXPECT_EQ(Column(0).first(), "...");
    const struct {
        QStringList rows;
        QStringList enabled;
    } archiveCases[] = {
        {{"..."}, {"caSelectAll"}},
        {{first}, archiveActions},
        {{first, second}, {"caSelectAll", "caTest", "caDelAFile"}},
    };
    for (const auto& c : archiveCases) {
        Select(c.rows);
        EXPECT_EQ(EnabledOf(archiveActions), c.enabled) << c.rows.join(',').toStdString();
        EXPECT_FALSE(Action("run")->isVisible());
    }
}

TEST_F(MainWindowTest, OpeningATaskWithoutArchivesStaysInTheTaskView) {
    WriteTask("Docs");
    Open();
    RecordingUi ui;
    Select({"Docs"});
    int edits = 0;
    // Counts the action itself, so the last check proves that caExtract went through editTask
    // once, not that it opened the same dialog some other way.
    QObject::connect(Action("editTask"), &QAction::triggered, [&] { ++edits; });
    QString shown;
    // trigger() returns only after the modal dialog is closed, so the handler is set first and has
    // to reject the dialog, or the test would stay inside it.
    WhenModalShown([&](QWidget& dialog) {
        shown = dialog.objectName();
        static_cast<QDialog&>(dialog).reject();
    });
    Action("caExtract")->trigger();
    EXPECT_EQ(shown, "TPropTask");
    EXPECT_EQ(window->CurrentView(), TMainFormZEL1298765::View::Tasks);
    EXPECT_EQ(edits, 1);
}

TEST_F(MainWindowTest, DeletingTheLastArchiveReturnsToTheTaskView) {
    WriteTask("Docs");
    Open();
    const QString archive = MakeArchive("Docs", 1);
    Select({"Docs"});
    Action("caExtract")->trigger();
    ASSERT_EQ(window->CurrentView(), TMainFormZEL1298765::View::Archives);
    RecordingUi ui(true);
    Select({QFileInfo(archive).fileName()});
    Action("caDelAFile")->trigger();
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_EQ(window->CurrentView(), TMainFormZEL1298765::View::Tasks);
    EXPECT_EQ(List()->selectionModel()->selectedRows().size(), 1);
}

TEST_F(MainWindowTest, SortsAndWidthsSurviveViewSwitchesAndRestarts) {
    WriteTask("Alpha");
    WriteTask("Beta");
    Open();
    MakeArchive("Alpha", 1);
    QHeaderView* header = List()->header();
    // The position is taken from the header at each click, so it still hits the column after a
    // resize has moved it; 5 pixels lead inside the section.
    const auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    // The list starts in ascending order of column 0, so one click on that column turns Alpha,
    // Beta into Beta, Alpha.
    click(0);
    EXPECT_EQ(Column(0), QStringList({"Beta", "Alpha"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    header->resizeSection(1, 140);

    Select({"Alpha"});
    Action("caExtract")->trigger();
    header->resizeSection(2, 99);
    click(1);
    window->SwitchView(TMainFormZEL1298765::View::Tasks);
    EXPECT_EQ(Column(0), QStringList({"Beta", "Alpha"}));
    EXPECT_EQ(header->sectionSize(1), 140);

    Close();
    // The file is read between Close and the next Open, so these are the values a restart begins
    // with: 1 for descending, Column[1] for the task view and Column[02] for the archive view.
    const IniFile ini(SettingsFile().toStdString());
    EXPECT_EQ(ini.ReadString("Form", "NaprSortTask"), "1");
    EXPECT_EQ(ini.ReadString("Form", "Column[1]"), "140");
    EXPECT_EQ(ini.ReadString("Form", "Column[02]"), "99");
    EXPECT_EQ(ini.ReadString("Form", "ColumnToSortFile"), "1");
    Open();
    EXPECT_EQ(Column(0), QStringList({"Beta", "Alpha"}));
    EXPECT_EQ(List()->header()->sectionSize(1), 140);
    Select({"Alpha"});
    Action("caExtract")->trigger();
    EXPECT_EQ(List()->header()->sectionSize(2), 99);
    EXPECT_EQ(List()->header()->sortIndicatorSection(), 1);
}

// A 120-character task name fills the picker's longest text; a stored size from a bigger
// screen comes back. Neither may push the window, or its minimum, past the screen.
TEST_F(MainWindowTest, ALongTaskNameAndAStoredSizeNeverWidenTheWindowPastTheScreen) {
    // The phrase has 57 characters; three copies make 171, and the first 120 end in "Scanne", so
    // the name does not end with a space.
    const QString name =
        QString("Scanned receipts and quarterly accounts of the household ").repeated(3).left(120);
    WriteTask(name);
    home.dir().write("data/vst.ini",
                     "[Form]\nTipDay=0\nLeft=-60\nTop=-40\nWidth=5000\nHeight=4000\n");
    // The first start reads the values written above, the second those the first window saved on
    // closing.
    for (int start = 0; start < 2; ++start) {
        Open();
        const QRect screen = window->screen()->availableGeometry();
        auto* picker = window->findChild<QComboBox*>("SelTask");
        ASSERT_TRUE(picker->itemText(0).startsWith(name));
        EXPECT_LE(window->minimumSizeHint().width(), 640) << "start " << start;
        EXPECT_LE(picker->minimumSizeHint().width(), 320) << "start " << start;
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << "start " << start << ": " << window->geometry().x() << ',' << window->geometry().y()
            << ' ' << window->geometry().width() << 'x' << window->geometry().height() << " on "
            << screen.width() << 'x' << screen.height();
        // The picker follows the window, never the reverse.
        window->resize(600, 400);
        // The layout gives the picker its new width while events are handled, so they have to run
        // before it is measured.
        QApplication::processEvents();
        EXPECT_EQ(window->width(), 600);
        EXPECT_LE(picker->width(), window->width() - 15);
        Close();
    }
}

// Panel 0 names what is selected now and panel 2 sums only selected tasks, also after
// rows vanish under the selection (deleted in the window or removed on disk).
TEST_F(MainWindowTest, StatusTextsFollowRowsThatVanish) {
    WriteTask("Docs");
    WriteTask("Mail");
    WriteTask("News");
    Open();
    MakeArchive("Mail", 1);
    auto* status = window->findChild<TQSStatusBar*>("StatusBar");
    // Which rows stay selected after a deletion is left open: the expected text is worked out from
    // the present selection at each call, with an empty text for no rows.
    const auto selectionText = [&] {
        const QModelIndexList rows = List()->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return QString();
        return rows.size() == 1 ? "Task: " + rows.first().data().toString()
                                : QString("Selected %1 tasks").arg(rows.size());
    };

    Select({"Mail", "News"});
    EXPECT_EQ(status->PanelText(0), "Selected 2 tasks");
    EXPECT_TRUE(status->PanelText(2).endsWith(" in 1 files")) << status->PanelText(2).toStdString();
    QFile::remove(home.tasks() + "/News.ini");
    // Nothing tells the window about the removed file, so the test waits until it notices by
    // itself.
    ASSERT_TRUE(ProcessEventsUntil([&] { return List()->model()->rowCount() == 2; }, 30000));
    EXPECT_TRUE(ProcessEventsUntil([&] { return status->PanelText(0) == selectionText(); }, 5000))
        << status->PanelText(0).toStdString() << " / " << selectionText().toStdString();

    RecordingUi ui(true);
    Select({"Docs", "Mail"});
    EXPECT_EQ(status->PanelText(0), "Selected 2 tasks");
    Action("delTask")->trigger();
    ASSERT_EQ(List()->model()->rowCount(), 0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return status->PanelText(0).isEmpty(); }, 5000))
        << status->PanelText(0).toStdString();
    EXPECT_EQ(status->PanelText(2), "");
}

TEST_F(MainWindowTest, ClosingHidesToTheTrayOrMinimisesWithoutOne) {
    WriteTask("Docs");
    Open();
    // close() does not end the program here: the window is hidden or minimised, and
    // RestoreFromTray has to bring it back from either state.
    window->close();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(window->TrayShown());
    } else {
        // Nothing to click in a tray: the window must stay reachable.
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isMinimized());
    }
    window->RestoreFromTray();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->TrayShown());
}

TEST_F(MainWindowTest, ViewLogOpensTheLogWindowAndClearEmptiesIt) {
    Open();
    RecordingUi ui(true);
    Action("ViewProtocol")->trigger();
    Action("ClearProtocol")->trigger();
    EXPECT_EQ(ui.messages, QStringList({"Log file is empty.", "Log file is empty."}));
    core->Log("        first entry", LogInformation);
    Action("ViewProtocol")->trigger();
    EXPECT_TRUE(ui.opened.isEmpty()); // the program shows it itself
    auto* log = window->findChild<QDialog*>("LogWindow");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    const auto* entries = log->findChild<QTextBrowser*>("entries");
    EXPECT_TRUE(entries->toPlainText().contains("first entry"));
    // The open window is not told to refresh: the entry has to be there as soon as Log returns,
    // since no events are processed before the check.
    core->Log("        second entry", LogWarning);
    EXPECT_TRUE(entries->toPlainText().trimmed().endsWith("second entry"));
    Action("ClearProtocol")->trigger();
    EXPECT_EQ(ui.questions.last(), "Are you sure you want to clear the log file");
    // Clearing removes the file instead of leaving an empty one, and the open window loses its
    // lines as well.
    EXPECT_FALSE(QFile::exists(LogFile()));
    EXPECT_FALSE(entries->toPlainText().contains("entry"));
}

} // namespace
} // namespace vst::test
