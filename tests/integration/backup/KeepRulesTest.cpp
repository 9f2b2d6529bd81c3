// Keep rules: which archives a year of runs keeps under each rule, how the rules and the
// size limit decide together, and a real run that trims by them.

#include "KeepRules.h"
#include "CollectionTrim.h"
#include "RunFixture.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace vst {
namespace {

QString nameAt(const QDateTime& time) {
    return QStringLiteral("Docs%1.zip").arg(time.toString(QStringLiteral("yyyy-MM-dd-HH")));
}

FolderEntry archiveAt(const QDateTime& time, std::uint64_t size = 0) {
    FolderEntry entry;
    entry.Name = nameAt(time);
    entry.Modified = time;
    entry.Size = size;
    return entry;
}

// A run at 21:00 every day of 2025 but for three gaps (10 to 20 February, all of August
// and the first half of September, 24 to 27 December), and a second run at 09:00 on
// 31 December.
std::vector<FolderEntry> yearOfRuns() {
    const auto off = [](const QDate& day) {
        const auto within = [&day](int m1, int d1, int m2, int d2) {
            return day >= QDate(2025, m1, d1) && day <= QDate(2025, m2, d2);
        };
        return within(2, 10, 2, 20) || within(8, 1, 9, 14) || within(12, 24, 12, 27);
    };
    std::vector<FolderEntry> archives;
    for (QDate day(2025, 1, 1); day.year() == 2025; day = day.addDays(1))
        if (!off(day))
            archives.push_back(archiveAt(QDateTime(day, QTime(21, 0))));
    archives.push_back(archiveAt(QDateTime(QDate(2025, 12, 31), QTime(9, 0))));
    return archives;
}

// "MM-DD" at 21:00, or "MM-DD 09" for the morning run, as names of 2025's archives.
QStringList names(std::initializer_list<const char*> days) {
    QStringList list;
    for (const char* day : days) {
        const QString text = QString::fromLatin1(day);
        const int hour = text.endsWith(QLatin1String(" 09")) ? 9 : 21;
        const QDate date =
            QDate::fromString(QStringLiteral("2025-") + text.left(5), QStringLiteral("yyyy-MM-dd"));
        list << nameAt(QDateTime(date, QTime(hour, 0)));
    }
    list.sort();
    return list;
}

struct RulesCase {
    const char* what;
    KeepRules rules;
    QStringList kept;
};

TEST(KeepRules, AYearOfRunsWithGapsKeepsExactlyTheNewestOfEachPeriod) {
    const RulesCase cases[] = {
        {"the newest three", {3, 0, 0, 0}, names({"12-31", "12-31 09", "12-30"})},
        // Days with an archive: the Christmas gap is passed over, not counted.
        {"one a day for a week",
         {0, 7, 0, 0},
         names({"12-31", "12-30", "12-29", "12-28", "12-23", "12-22", "12-21"})},
        // ISO weeks: 29 December 2025 starts week 1 of 2026; Sunday 28 December is the
        // newest of the week before.
        {"one a week for four weeks", {0, 0, 4, 0}, names({"12-31", "12-28", "12-21", "12-14"})},
        // August has no archive, so the six months reach back to June.
        {"one a month for six months",
         {0, 0, 0, 6},
         names({"12-31", "11-30", "10-31", "09-30", "07-31", "06-30"})},
        {"more months than there are",
         {0, 0, 0, 24},
         names({"12-31", "11-30", "10-31", "09-30", "07-31", "06-30", "05-31", "04-30", "03-31",
                "02-28", "01-31"})},
        // The weeks of 10 to 16 February and 8 to 14 September have no archive.
        {"weeks across the gaps",
         {0, 0, 44, 0},
         names({"12-31", "12-28", "12-21", "12-14", "12-07", "11-30", "11-23", "11-16", "11-09",
                "11-02", "10-26", "10-19", "10-12", "10-05", "09-28", "09-21", "07-31", "07-27",
                "07-20", "07-13", "07-06", "06-29", "06-22", "06-15", "06-08", "06-01", "05-25",
                "05-18", "05-11", "05-04", "04-27", "04-20", "04-13", "04-06", "03-30", "03-23",
                "03-16", "03-09", "03-02", "02-23", "02-09", "02-02", "01-26", "01-19"})},
        {"rules together keep what any of them keeps",
         {2, 7, 4, 3},
         names({"12-31", "12-31 09", "12-30", "12-29", "12-28", "12-23", "12-22", "12-21", "12-14",
                "11-30", "10-31"})},
    };
    const std::vector<FolderEntry> archives = yearOfRuns();
    for (const RulesCase& test : cases) {
        QStringList kept = KeptByRules(archives, test.rules).values();
        kept.sort();
        EXPECT_EQ(kept, test.kept) << test.what;
    }
}

TEST(KeepRules, NoRuleKeepsEverythingAndAnyRuleKeepsTheNewest) {
    std::vector<FolderEntry> archives = yearOfRuns();
    EXPECT_EQ(KeptByRules(archives, {}).size(), qsizetype(archives.size()));
    // Out of order, with the newest in the middle.
    std::rotate(archives.begin(), archives.begin() + 100, archives.end());
    for (const KeepRules rules : {KeepRules{1, 0, 0, 0}, KeepRules{0, 1, 0, 0},
                                  KeepRules{0, 0, 1, 0}, KeepRules{0, 0, 0, 1}})
        EXPECT_EQ(KeptByRules(archives, rules).values(), QStringList{names({"12-31"})});
}

// Days are those of the local time: one archive just before midnight and one just after
// are two days, and Sunday night and Monday morning two weeks.
TEST(KeepRules, PeriodsFollowTheLocalDayAndTheIsoWeek) {
    const QDateTime sunday(QDate(2025, 3, 9), QTime(23, 59));
    const QDateTime monday(QDate(2025, 3, 10), QTime(0, 1));
    const std::vector<FolderEntry> archives = {archiveAt(sunday.addSecs(-3600)), archiveAt(sunday),
                                               archiveAt(monday)};
    QStringList daily = KeptByRules(archives, {0, 2, 0, 0}).values();
    daily.sort();
    EXPECT_EQ(daily, (QStringList{nameAt(sunday), nameAt(monday)}));
    EXPECT_EQ(KeptByRules(archives, {0, 2, 0, 0}), KeptByRules(archives, {0, 0, 2, 0}));
    EXPECT_EQ(KeptByRules(archives, {0, 0, 0, 2}).values(), QStringList{nameAt(monday)});
}

struct ChoiceCase {
    const char* what;
    TrimRules rules;
    QStringList gone; // oldest first, "name:reason"
};

// Five of the task's own archives of 1 MB, a day apart, and an older foreign one.
TEST(KeepRules, SizeLimitAndRulesTogetherDeleteWhatEitherChoosesButNeverTheNewest) {
    const QDateTime first(QDate(2025, 5, 1), QTime(21, 0));
    std::vector<FolderEntry> collection;
    FolderEntry foreign = archiveAt(first.addDays(-10), 1048576);
    foreign.Name = QStringLiteral("Photos.zip");
    collection.push_back(foreign);
    for (int day = 0; day < 5; ++day)
        collection.push_back(archiveAt(first.addDays(day), 1048576));
    const QString newest = nameAt(first.addDays(4));
    const auto own = [&](int day) { return nameAt(first.addDays(day)); };
    const QString mask = QStringLiteral("Docs?????????????.zip");
    const ChoiceCase cases[] = {
        {"rules alone leave the foreign archive",
         {1000, {3, 0, 0, 0}, mask},
         {own(0) + ":rules", own(1) + ":rules"}},
        {"size limit alone, as before",
         {3, {}, mask},
         {QStringLiteral("Photos.zip:size"), own(0) + ":size", own(1) + ":size", own(2) + ":size"}},
        // The rules take two; the size limit counts what is left (4 MB) and takes two more.
        {"both",
         {3, {3, 0, 0, 0}, mask},
         {QStringLiteral("Photos.zip:size"), own(0) + ":rules", own(1) + ":rules",
          own(2) + ":size"}},
        {"a limit of nothing keeps the newest",
         {0, {5, 0, 0, 0}, mask},
         {QStringLiteral("Photos.zip:size"), own(0) + ":size", own(1) + ":size", own(2) + ":size",
          own(3) + ":size"}},
    };
    for (const ChoiceCase& test : cases) {
        QStringList gone;
        for (const TrimChoice& choice : ChooseForTrim(collection, test.rules, newest))
            gone << choice.Entry.Name + (choice.Reason == TrimReason::KeepRules
                                             ? QStringLiteral(":rules")
                                             : QStringLiteral(":size"));
        EXPECT_EQ(gone, test.gone) << test.what;
    }
}

// The archive just written stays even when another archive claims a later time.
TEST(KeepRules, TheArchiveJustWrittenStaysWhateverTheTimesSay) {
    const QDateTime now(QDate(2025, 5, 1), QTime(21, 0));
    const std::vector<FolderEntry> collection = {archiveAt(now), archiveAt(now.addYears(1))};
    const TrimRules rules{1000, {1, 0, 0, 0}, QStringLiteral("Docs*.zip")};
    EXPECT_TRUE(ChooseForTrim(collection, rules, nameAt(now)).empty());
}

// Chains go whole: a full and what builds on it, by the size limit and by the rules.
TEST(KeepRules, ChainsAreKeptAndDeletedWhole) {
    const QDateTime start(QDate(2025, 5, 1), QTime(21, 0));
    std::vector<FolderEntry> collection;
    for (int hour = 0; hour < 7; ++hour)
        collection.push_back(archiveAt(start.addSecs(hour * 3600), 1048576));
    const auto own = [&collection](std::size_t i) { return collection[i].Name; };
    // 0 full <- 1 <- 2 (incremental); 3 full <- 4, 3 <- 5 (differential); 6 without catalog.
    const ChainLinks links = {
        {own(1), own(0)}, {own(2), own(1)}, {own(4), own(3)}, {own(5), own(3)}};
    const QString mask = QStringLiteral("Docs*.zip");
    struct ChainCase {
        const char* what;
        TrimRules rules;
        QString keep;
        QStringList gone;
    };
    const std::vector<ChainCase> cases = {
        {"the limit takes the oldest chain whole", {6, {}, mask}, own(6), {own(0), own(1), own(2)}},
        {"the chain of the archive just written stays",
         {2, {}, mask},
         own(5),
         {own(0), own(1), own(2), own(6)}},
        {"the archive just written keeps its chain, the rule the newest",
         {1000, {1, 0, 0, 0}, mask},
         own(2),
         {own(3), own(4), own(5)}},
        {"one kept member keeps the whole chain",
         {1000, {2, 0, 0, 0}, mask},
         own(6),
         {own(0), own(1), own(2)}},
    };
    for (const ChainCase& test : cases) {
        QStringList gone;
        for (const TrimChoice& choice : ChooseForTrim(collection, test.rules, test.keep, links))
            gone << choice.Entry.Name;
        EXPECT_EQ(gone, test.gone) << test.what;
    }
}

using test::BackupRun;
using test::LogLine;

class KeepRulesRun : public BackupRun {
protected:
    // An archive of the task dated `days` days before now.
    QString olderArchive(const QString& folder, int days) {
        const QDateTime time = QDateTime::currentDateTime().addDays(-days);
        const QString path =
            folder + QStringLiteral("/Docs2024-02-%1.zip").arg(days, 2, 10, QLatin1Char('0'));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.flush(); // else the write at closing sets the time again
        EXPECT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
        return path;
    }
};

// After a successful run the rules trim the backup folder and a "Send to" folder alike,
// oldest first, each deletion logged; the foreign archive stays.
TEST_F(KeepRulesRun, ASuccessfulRunTrimsByTheRulesHereAndInSendToFolders) {
    const QString copies = root("copies");
    QDir().mkpath(copies);
    task.CopyTo = {copies};
    task.Keep.Daily = 3;
    home.dir().write("out/Photos.zip", "someone else's");
    QStringList gone;
    QStringList stays;
    for (const QString& folder : {target, copies}) {
        gone << olderArchive(folder, 9) << olderArchive(folder, 5);
        stays << olderArchive(folder, 2) << olderArchive(folder, 1);
    }
    EXPECT_EQ(run(), QStringLiteral("Success"));
    for (const QString& file : gone)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    for (const QString& file :
         stays + QStringList{archive(), copies + "/Docs2024-03-05.zip", target + "/Photos.zip"})
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    std::vector<LogLine> trimmed;
    for (const LogLine& line : test::logLines())
        if (line.text.contains(QLatin1String("Keep rules: deleted")))
            trimmed.push_back(line);
    std::vector<LogLine> expected;
    for (const QString& file : gone)
        expected.push_back(
            {0, QStringLiteral("        Task: \"Docs\". Keep rules: deleted \"%1\".").arg(file)});
    EXPECT_EQ(trimmed, expected);
}

// A run with errors deletes nothing by the rules, and says so.
TEST_F(KeepRulesRun, ARunWithErrorsDeletesNothingByTheRules) {
    task.Keep.Last = 1;
    const QString old = olderArchive(target, 4);
    task.Include = {source, root("missing")};
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    EXPECT_TRUE(QFile::exists(archive()));
    EXPECT_TRUE(QFile::exists(old));
    const auto lines = test::logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        LogLine{0, QStringLiteral("        Task: \"Docs\". Keep rules: no archive "
                                                  "deleted, since the run had errors.")}),
              lines.end())
        << ::testing::PrintToString(lines);
}

} // namespace
} // namespace vst
