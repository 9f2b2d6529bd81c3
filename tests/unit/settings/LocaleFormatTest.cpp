/*
 * Writes dates and times under one default locale and reads them under another, as happens when a
 * user changes the system language between two runs. The tests switch the default with use(), and
 * the fixture puts it back afterwards. Text that cannot be read gives an empty optional, not a
 * default value.
 */
#include "LocaleFormat.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace vst {
namespace {

class LocaleFormat : public ::testing::Test {
protected:
    // The default locale belongs to the whole process, so a change left in place would reach the
    // tests that run later.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    static void use(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
};

TEST_F(LocaleFormat, WrittenUnderTwelveHoursReadsUnderTwentyFour) {
    // Both numbers fit a day or a month, so a reader that swaps them gets 3 May and fails the
    // comparison.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    use("en_US");
    const QString written = FormatDateTime(when);
    EXPECT_TRUE(written.contains(QStringLiteral("PM"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("2024"))) << written.toStdString();
    use("de_DE");
    EXPECT_EQ(ParseDateTime(written), when) << written.toStdString();
    // de_DE is still in force here, so the AM form has to be read outside its own locale too.
    EXPECT_EQ(ParseTime(QStringLiteral("2:30:00 AM")), QTime(2, 30));
}

TEST_F(LocaleFormat, WrittenUnderTwentyFourReadsUnderTwelve) {
    const QDateTime when(QDate(2024, 12, 31), QTime(23, 59, 0));
    use("de_DE");
    const QString written = FormatDateTime(when);
    use("en_US");
    EXPECT_EQ(ParseDateTime(written), when) << written.toStdString();
}

TEST_F(LocaleFormat, ReadsIsoAndTheFixedDefaultFormAnywhere) {
    for (const char* locale : {"en_US", "de_DE", "ja_JP", "C"}) {
        use(locale);
        EXPECT_EQ(ParseDateTime(QStringLiteral("2024-03-05 14:07:09")),
                  QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)))
            << locale;
        // Day and month are equal, so this does not settle which of them comes first.
        EXPECT_EQ(ParseDateTime(QStringLiteral("01/01/1980 00:00:01")),
                  QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)))
            << locale;
        EXPECT_EQ(ParseTime(QStringLiteral("14:30:00")), QTime(14, 30)) << locale;
    }
}

TEST_F(LocaleFormat, MidnightLeavesTheTimeOutAndGarbageDoesNotRead) {
    use("en_US");
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    EXPECT_FALSE(FormatDateTime(midnight).contains(QLatin1Char(':')));
    // Text without a time reads as midnight, so leaving it out loses nothing.
    EXPECT_EQ(ParseDateTime(FormatDateTime(midnight)), midnight);
    EXPECT_EQ(ParseDateTime(QStringLiteral("yesterday")), std::nullopt);
    EXPECT_EQ(ParseTime(QStringLiteral("25:00:00")), std::nullopt);
    EXPECT_EQ(ParseTime(QString()), std::nullopt);
}

TEST_F(LocaleFormat, TruthValues) {
    EXPECT_EQ(ParseTruth(QStringLiteral("-1")), true);
    EXPECT_EQ(ParseTruth(QStringLiteral("0")), false);
    EXPECT_EQ(ParseTruth(QStringLiteral("TRUE")), true);
    EXPECT_EQ(ParseTruth(QStringLiteral("false")), false);
    // An unknown word gives no value, which differs from both true and false, so callers can
    // choose their own default.
    EXPECT_EQ(ParseTruth(QStringLiteral("yes")), std::nullopt);
}

} // namespace
} // namespace vst
