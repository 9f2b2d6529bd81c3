/*
 * Checks the helpers that turn values into display text: sizes, repeated characters, escaped
 * control characters, and weekday and month names. They are called directly and need no fixture.
 */
#include "TextHelpers.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(SizeText, BytesUpTo1024ThenRoundedKilobytes) {
    // Above 1024 bytes the size is rounded to the nearest K: 1535 / 1024 is just under 1.5 and
    // gives 1, 1536 is exactly 1.5 and gives 2. The last case needs more than 32 bits.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"},
        {1024, "1024"},
        {1025, "1 K"},
        {1535, "1 K"},
        {1536, "2 K"},
        {2560, "3 K"}, // halves round up
        {5ull << 30, "5242880 K"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(RepeatChar, RepeatsOrGivesNothing) {
    EXPECT_EQ(RepeatChar(u'?', 8), "????????");
    EXPECT_EQ(RepeatChar(u'-', 1), "-");
    EXPECT_EQ(RepeatChar(u'-', 0), "");
    EXPECT_EQ(RepeatChar(u'-', -3), "");
}

// Every control character shows as an escape, text around it stays, and escaping twice
// changes nothing.
TEST(PrintableText, EscapesControlCharactersOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"Bücher €", "Bücher €"},
        {"line\nbreak\r\ttab", "line\\nbreak\\r\\ttab"},
        {"esc\x1b[31mred\x7f", "esc\\x1b[31mred\\x7f"},
        {"csi\u009b2J", "csi\\u009b2J"},
        {"nul\x01", "nul\\x01"},
    };
    for (const auto& [raw, shown] : cases) {
        const QString once = PrintableText(QString::fromUtf8(raw));
        EXPECT_EQ(once, QString::fromUtf8(shown)) << raw;
        // This holds because a backslash is not escaped itself; otherwise the second pass would
        // double those of the first.
        EXPECT_EQ(PrintableText(once), once) << raw;
    }
}

// Numbers outside the range give an empty name, not an error.
TEST(ScheduleNames, WeekdaysAndMonthsWithAnyAtZero) {
    EXPECT_EQ(WeekdayName(0), "Any");
    EXPECT_EQ(WeekdayName(1), "Monday");
    EXPECT_EQ(WeekdayName(7), "Sunday");
    EXPECT_EQ(WeekdayName(8), "");
    EXPECT_EQ(WeekdayName(-1), "");
    EXPECT_EQ(MonthName(0), "Any");
    EXPECT_EQ(MonthName(1), "January");
    EXPECT_EQ(MonthName(9), "September");
    EXPECT_EQ(MonthName(12), "December");
    EXPECT_EQ(MonthName(13), "");
}

} // namespace
} // namespace vst
