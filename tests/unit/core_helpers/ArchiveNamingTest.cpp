/*
 * Checks how archive names are built from a folder, a title and a numbered date format, and how
 * the archives of one collection are found again. DateSuffix takes the time from the clock, which
 * the fixture replaces with a fake one that tests can move. ArchiveFileName adds the suffix to the
 * title, and ArchiveMask puts a question mark in place of each suffix character.
 * MatchesSearchWildcard then ties the two together.
 */
#include "ArchiveNaming.h"

#include "FakeClock.h"
#include "FileMask.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace vst {
namespace {

// The clock stands at 5 March 2024, 14:07:09.
class ArchiveNamingTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a time set in one test does not carry over
    // to the next.
    test::FakeClock clock;
};

TEST_F(ArchiveNamingTest, DateSuffixOfEveryFormat) {
    // Formats 1 to 9 give suffixes of different lengths, from 5 to 19 characters, which is what
    // lets a mask tell them apart. Numbers outside that range give no suffix.
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {1, "24-03"},
        {2, "24-03-05"},
        {3, "2024-03-05"},
        {4, "24-03-05-14"},
        {5, "2024-03-05-14"},
        {6, "24-03-05-14-07"},
        {7, "2024-03-05-14-07"},
        {8, "24-03-05-14-07-09"},
        {9, "2024-03-05-14-07-09"},
        {10, ""},
        {12, ""},
        {-1, ""},
    };
    for (const auto& [format, suffix] : cases)
        EXPECT_EQ(DateSuffix(format), QString::fromLatin1(suffix)) << format;
}

TEST_F(ArchiveNamingTest, HoursAreOnTheTwentyFourHourClock) {
    clock.set(QDateTime(QDate(2009, 12, 31), QTime(9, 5, 1)));
    EXPECT_EQ(DateSuffix(9), "2009-12-31-09-05-01");
    clock.set(QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(DateSuffix(8), "09-12-31-23-59-59");
}

TEST_F(ArchiveNamingTest, ArchiveFileNameJoinsTitleAndSuffixDirectly) {
    EXPECT_EQ(ArchiveFileName("/backup", "Docs", 3), "/backup/Docs2024-03-05.zip");
    EXPECT_EQ(ArchiveFileName("/backup/", "Docs", 3), "/backup/Docs2024-03-05.zip");
    EXPECT_EQ(ArchiveFileName("/backup", "Docs", 0), "/backup/Docs.zip"); // each run replaces it
}

// Format 1 holds only year and month, so a second run in March gets the name of the first, and a
// new name comes with April.
TEST_F(ArchiveNamingTest, TwoRunsInOneMonthShareTheMonthlyName) {
    const QString first = ArchiveFileName("/b", "Docs", 1);
    clock.set(QDateTime(QDate(2024, 3, 28), QTime(1, 0, 0)));
    EXPECT_EQ(ArchiveFileName("/b", "Docs", 1), first);
    clock.set(QDateTime(QDate(2024, 4, 1), QTime(1, 0, 0)));
    EXPECT_NE(ArchiveFileName("/b", "Docs", 1), first);
}

TEST_F(ArchiveNamingTest, MaskFindsArchivesOfTheSameFormatOnly) {
    const QString mask = ArchiveMask("Docs", 2);
    // Format 2 writes 24-03-05, eight characters, hence eight question marks. The ten characters
    // of format 3 do not fit, and letter case is ignored.
    EXPECT_EQ(mask, "Docs????????.zip");
    const auto matches = [&](const char* name) {
        return MatchesSearchWildcard(name, mask.toStdString());
    };
    EXPECT_TRUE(matches("Docs24-03-05.zip"));
    EXPECT_TRUE(matches("docs23-12-31.ZIP"));
    EXPECT_FALSE(matches("Docs2024-03-05.zip")); // written under format 3
    EXPECT_FALSE(matches("Docs.zip"));
    EXPECT_EQ(ArchiveMask("Docs", 0), "Docs.zip");
}

// A reserve backup beside an archive of its name is no archive of the collection, under
// any date format, so neither the archive view nor the newest-archive lookup takes it.
TEST_F(ArchiveNamingTest, ReserveBackupNamesStayOutsideTheCollectionMask) {
    EXPECT_EQ(ReserveBackupName("/b/Docs24-03.zip", 1), "/b/Docs24-03 reserve backup.zip");
    EXPECT_EQ(ReserveBackupName("/b/Docs24-03.zip", 2), "/b/Docs24-03 reserve backup 2.zip");
    for (int format = 0; format <= 9; ++format) {
        const QString regular = ArchiveFileName("/b", "Docs", format);
        const std::string mask = ArchiveMask("Docs", format).toStdString();
        // Without this check a mask that matches nothing would pass the loop below. The reserve
        // name is at least 15 characters longer than the regular one, so it cannot fit the same
        // mask.
        ASSERT_TRUE(MatchesSearchWildcard(QFileInfo(regular).fileName().toStdString(), mask));
        for (int number : {1, 2, 12})
            EXPECT_FALSE(MatchesSearchWildcard(
                QFileInfo(ReserveBackupName(regular, number)).fileName().toStdString(), mask))
                << format << " " << number;
    }
}

} // namespace
} // namespace vst
