#include "TMsgForm.h"

#include "LocaleFormat.h"
#include "WidgetsApp.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vst {
namespace {

QString FormatRow(const QDateTime& when, const QString& text) {
    return FormatDateTime(when) + ' ' + text + '\r';
}

TEST(MessagesTest, ReportsShowTheWindowCopyInTimeOrderAndClear) {
    test::EnsureWidgetsApp();
    TMsgForm form;
    const QDateTime first(QDate(2026, 3, 5), QTime(9, 30, 0));
    const QDateTime second = first.addSecs(90);
    form.AddReport(UiPort::ReportIcon::Error, "File: B.zip. Wrong password.", second);
    form.AddReport(UiPort::ReportIcon::Success, "File: A.zip. Test result: success.", first);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.RowCount(), 2);

    // Activation lists the reports by ascending time, whatever order they came in.
    form.activateWindow();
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
    form.findChild<QPushButton*>("CopyToClipboard")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

} // namespace
} // namespace vst
