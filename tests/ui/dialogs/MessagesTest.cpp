/*
 * Checks the window that collects reports: the order of its rows, the text it copies, clearing,
 * and where it opens. Reports are added through AddReport, which also shows the window. Sorting
 * happens on activation, so the first test activates the form and waits for the expected text
 * before it uses the buttons.
 */
#include "TMsgForm.h"

#include "LocaleFormat.h"
#include "WidgetsApp.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace vst {
namespace {

// Builds one row as the window copies it; each row ends with a carriage return alone, without a
// line feed.
QString FormatRow(const QDateTime& when, const QString& text) {
    return FormatDateTime(when) + ' ' + text + '\r';
}

TEST(MessagesTest, ReportsShowTheWindowCopyInTimeOrderAndClear) {
    test::EnsureWidgetsApp();
    TMsgForm form;
    const QDateTime first(QDate(2026, 3, 5), QTime(9, 30, 0));
    const QDateTime second = first.addSecs(90);
    // The later report, 09:31:30, is added before the one of 09:30:00, so the order of arrival
    // cannot pass for the order of time.
    form.AddReport(UiPort::ReportIcon::Error, "File: B.zip. Wrong password.", second);
    form.AddReport(UiPort::ReportIcon::Success, "File: A.zip. Test result: success.", first);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.RowCount(), 2);

    // Activation lists the reports by ascending time, whatever order they came in.
    form.activateWindow();
    // activateWindow only asks the window system; this call makes the form active within Qt as
    // well.
    QApplication::setActiveWindow(&form);
    const QString expected = FormatRow(first, "File: A.zip. Test result: success.") +
                             FormatRow(second, "File: B.zip. Wrong password.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.ClipboardText() == expected; }, 30000))
        << form.ClipboardText().toStdString();
    form.findChild<QPushButton*>("CopyToClipboard")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    EXPECT_FALSE(expected.contains('\n'));

    form.findChild<QPushButton*>("Clear")->click();
    EXPECT_EQ(form.RowCount(), 0);
    // Copying an empty list must replace the rows still on the clipboard with empty text.
    form.findChild<QPushButton*>("CopyToClipboard")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

// The window opens over the main window, and stays on screen when that lies at an edge.
TEST(MessagesTest, OpensOverTheMainWindowAndOnScreen) {
    test::EnsureWidgetsApp();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    const QRect centred(screen.center() - QPoint(200, 150), QSize(400, 300));
    // Starts 100 pixels left of and 60 above the bottom right corner, so most of the 400 by 300
    // window lies off the screen.
    const QRect atCorner(screen.bottomRight() - QPoint(100, 60), QSize(400, 300));
    for (const QRect& mainAt : {centred, atCorner}) {
        main.setGeometry(mainAt);
        // A new form for each position, so that its first report opens it afresh. The main window
        // itself is not shown; its geometry is enough.
        TMsgForm form(&main);
        form.AddReport(UiPort::ReportIcon::Success, "File: A.zip. Test result: success.",
                       QDateTime::currentDateTime());
        EXPECT_TRUE(screen.contains(form.geometry()))
            << form.geometry().x() << ',' << form.geometry().y();
        // Only here can the centres agree: at the corner the form has to be moved to fit the
        // screen.
        if (mainAt == centred) {
            EXPECT_EQ(form.geometry().center(), main.geometry().center());
        }
        // Open already: a new report neither moves it nor brings it back elsewhere.
        const QRect shown = form.geometry();
        form.move(shown.topLeft() + QPoint(-10, -10));
        form.AddReport(UiPort::ReportIcon::Error, "File: B.zip. Wrong password.",
                       QDateTime::currentDateTime());
        // move() and pos() both count from the outer frame, so they can be compared directly.
        EXPECT_EQ(form.pos(), shown.topLeft() + QPoint(-10, -10));
    }
}

} // namespace
} // namespace vst
