#include "MainWindowFixture.h"

#include "IniFile.h"
#include "LocaleFormat.h"
#include "Paths.h"
#include "RecordingUi.h"
#include "TMsgForm.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeView>

namespace vst::test {
namespace {

using MainWindowTest = MainWindowFixture;

const QStringList taskActions = {"caSelectAll", "caExtract", "editTask",    "delTask",
                                 "copyTask",    "run",       "caChPassword"};
const QStringList archiveActions = {"caSelectAll", "caExtractFile", "InFolder",
                                    "caTest",      "caRestore",     "caDelAFile"};

TEST_F(MainWindowTest, OpensOnTheTaskViewWithItsTitleAndFirstTaskSelected) {
    WriteTask("Docs");
    WriteTask("Mail");
    Open();
    EXPECT_EQ(window->windowTitle(), "Vestary 2.2");
    EXPECT_EQ(Column(0), QStringList({"Docs", "Mail"}));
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
    port.AddReportLine(UiPort::ReportIcon::Error,
                       QString::fromUtf8("File: a\x1b[31mb\nc. Message: failed"), QDateTime());
    const auto* messages = window->findChild<TMsgForm*>();
    ASSERT_NE(messages, nullptr);
    const QString text = messages->ClipboardText();
    EXPECT_TRUE(text.contains(QStringLiteral("File: a\\x1b[31mb\\nc. Message: failed"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x1b)));
}

TEST_F(MainWindowTest, ATaskThatNeverRanShowsNoLastRunTime) {
    WriteTask("Fresh");
    WriteTask("Ran");
    const QDateTime ran(QDate(2024, 5, 6), QTime(7, 8, 9));
    IniFile task((home.tasks() + "/Ran.ini").toStdString());
    task.writeString("Parameters", "PDateTime", FormatDateTime(ran).toStdString());
    task.save();
    Open();
    EXPECT_EQ(Column(3), QStringList({QString(), FormatDateTime(ran)}));
}

TEST_F(MainWindowTest, EnableRulesFollowTheSelectionInBothViews) {
    WriteTask("Docs");
    WriteTask("Mail");
    Open();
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
    QObject::connect(Action("editTask"), &QAction::triggered, [&] { ++edits; });
    QString shown;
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
    const auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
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
    const IniFile ini(SettingsFile().toStdString());
    EXPECT_EQ(ini.readString("Form", "NaprSortTask"), "1");
    EXPECT_EQ(ini.readString("Form", "Column[1]"), "140");
    EXPECT_EQ(ini.readString("Form", "Column[02]"), "99");
    EXPECT_EQ(ini.readString("Form", "ColumnToSortFile"), "1");
    Open();
    EXPECT_EQ(Column(0), QStringList({"Beta", "Alpha"}));
    EXPECT_EQ(List()->header()->sectionSize(1), 140);
    Select({"Alpha"});
    Action("caExtract")->trigger();
    EXPECT_EQ(List()->header()->sectionSize(2), 99);
    EXPECT_EQ(List()->header()->sortIndicatorSection(), 1);
}

TEST_F(MainWindowTest, ClosingHidesToTheTrayOrMinimisesWithoutOne) {
    WriteTask("Docs");
    Open();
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

TEST_F(MainWindowTest, LogCommandsSayWhenThereIsNoLog) {
    Open();
    RecordingUi ui(true);
    Action("ViewProtocol")->trigger();
    Action("ClearProtocol")->trigger();
    EXPECT_EQ(ui.messages, QStringList({"Log file is empty.", "Log file is empty."}));
    home.dir().write("data/log.html", "<html></html>");
    Action("ViewProtocol")->trigger();
    EXPECT_EQ(ui.opened, QStringList{LogFile()});
    Action("ClearProtocol")->trigger();
    EXPECT_EQ(ui.questions.last(), "Are you sure you want to clear the log file");
    EXPECT_FALSE(QFile::exists(LogFile()));
}

} // namespace
} // namespace vst::test
