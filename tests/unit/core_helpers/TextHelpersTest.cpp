#include "TextHelpers.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(SizeText, BytesUpTo1024ThenRoundedKilobytes) {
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
