/*
 * Checks how digits are grouped by thousands and how two cell texts of a list are ordered. Both
 * tests walk a table of cases and name the failing one in the message.
 */
#include "ListCompare.h"

#include "LocaleFormat.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(GroupThousandsTest, GroupsFromTheRight) {
    const struct {
        const char* text;
        const char* grouped;
    } cases[] = {{"", ""},
                 {"1", "1"},
                 {"123", "123"},
                 {"1234", "1 234"},
                 {"123456", "123 456"},
                 {"1234567", "1 234 567"}};
    for (const auto& c : cases)
        EXPECT_EQ(GroupThousands(QString::fromLatin1(c.text), QLatin1Char(' ')),
                  QString::fromLatin1(c.grouped))
            << c.text;
}

// Reduces a comparison result to -1, 0 or 1, so the cases fix its direction but not its size.
int SignOf(int value) {
    return (value > 0) - (value < 0);
}

TEST(ListCompareValuesTest, NumbersThenDateTimesThenText) {
    // The default locale belongs to the whole process, so it is set back at the end of the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QDateTime morning(QDate(2026, 3, 5), QTime(9, 0, 0));
    const QString early = FormatDateTime(morning);
    const QString later = FormatDateTime(morning.addSecs(3600));
    // This is 07:00 on the next day, an earlier clock time than the 10:00 of later, so the date
    // has to decide before the time.
    const QString nextDay = FormatDateTime(morning.addDays(1).addSecs(-7200));
    // As plain text "1 000" would come before "999" and "10" before "9". The last pair is too
    // large for 32 bits and differs only in its final digits.
    const struct {
        QString a, b;
        int sign;
    } cases[] = {
        {"1 000", "999", 1},
        {"10", "9", 1},
        {"9", "10", -1},
        {"5", "5", 0},
        {"abc", "ABD", -1},
        {"ABC", "abc", 0},
        {"12", "abc", -1},
        {"b", "12", 1},
        {early, later, -1},
        {later, early, 1},
        {later, nextDay, -1},
        {"", "", 0},
        {"98 765 432 109", "98 765 432 110", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignOf(ListCompareValues(c.a, c.b)), c.sign)
            << c.a.toStdString() << " vs " << c.b.toStdString();
    QLocale::setDefault(QLocale::system());
}

} // namespace
} // namespace vst
