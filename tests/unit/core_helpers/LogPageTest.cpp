/*
 * Reads a log back in two ways: ReadLogEntries parses it into entries, and WriteLogPage turns it
 * into a complete HTML page beside it. The fixture fills the log through WriteLog, so the tests
 * check that the reader and the page agree with what the writer really produces. Each test starts
 * from the same five entries and depends on their order.
 */
#include "LogPage.h"

#include "FakeClock.h"
#include "HtmlLog.h"
#include "Paths.h"
#include "TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vst {
namespace {

// A log written by the program's own WriteLog in a temporary data folder.
class LogPageTest : public ::testing::Test {
protected:
    // The fourth entry has no date line and the fifth an unknown level, so the reader must cope
    // with entries of two lines and with an empty image and colour. The data folder has to be set
    // before the first WriteLog.
    LogPageTest() {
        SetDataFolder(QString::fromStdString(temp.path().string()));
        EXPECT_TRUE(
            WriteLog(QStringLiteral("        Backup \"Docs\" started."), true, LogInformation));
        EXPECT_TRUE(WriteLog(QStringLiteral("        Skipped <b>a.txt</b>"), true, LogWarning));
        EXPECT_TRUE(WriteLog(QStringLiteral("        Backup done. Errors."), true, LogError));
        EXPECT_TRUE(WriteLog(QStringLiteral("without its date"), false, LogInformation));
        EXPECT_TRUE(WriteLog(QStringLiteral("of no level"), true, 5));
    }
    ~LogPageTest() override { SetDataFolder({}); }

    test::TempDir temp;
    test::FakeClock clock;
};

TEST_F(LogPageTest, EntriesAreReadBackOldestFirstWithTheirLevelsAndTimes) {
    const std::vector<LogEntry> entries = ReadLogEntries(LogFile());
    ASSERT_EQ(entries.size(), 5u);
    // Level 5 comes back as -1: the log holds no image name or colour for it, so the number itself
    // cannot be recovered.
    const std::vector<std::pair<int, QString>> expected = {
        {LogInformation, QStringLiteral("        Backup \"Docs\" started.")},
        {LogWarning, QStringLiteral("        Skipped <b>a.txt</b>")},
        {LogError, QStringLiteral("        Backup done. Errors.")},
        {LogInformation, QStringLiteral("without its date")},
        {-1, QStringLiteral("of no level")},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Level, expected[i].first) << i;
        EXPECT_EQ(entries[i].Message, expected[i].second) << i;
        // Only the entry at index 3 was written without its date, so only its When may be empty.
        EXPECT_EQ(entries[i].When.isEmpty(), i == 3) << i;
    }
    EXPECT_TRUE(entries[0].When.startsWith(QStringLiteral("Date:")));
    EXPECT_TRUE(entries[0].When.contains(QStringLiteral(" Time:")));
    EXPECT_TRUE(ReadLogEntries(LogFile() + QStringLiteral(".missing")).empty());
}

TEST_F(LogPageTest, ThePageShowsTheLogWithSlashImageLinksAndLeavesTheLogAsItIs) {
    const std::string before = test::readFile(temp / "log.html");
    const QString page = WriteLogPage(LogFile());
    // The page must share the log's folder, because its image links are relative and would lead
    // nowhere from another place.
    EXPECT_EQ(QFileInfo(page).absolutePath(), QFileInfo(LogFile()).absolutePath());
    const QString html = QString::fromStdString(test::readFile(page.toStdString()));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(html.trimmed().endsWith(QStringLiteral("</html>")));
    for (const char* image : {"info", "warning", "error"}) {
        const QString link = QStringLiteral("images/%1.gif").arg(QLatin1String(image));
        EXPECT_TRUE(html.contains(QStringLiteral("src=\"") + link)) << image;
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(page).dir().filePath(link))) << image;
    }
    // The fixture's messages have no backslash, so one found here could only come from an image
    // link left unchanged.
    EXPECT_FALSE(html.contains(u'\\'));
    // The whole log is in it, with only its image links changed.
    QString log = QString::fromStdString(before);
    log.replace(QStringLiteral("images\\"), QStringLiteral("images/"));
    EXPECT_TRUE(html.contains(log));
    EXPECT_EQ(test::readFile(temp / "log.html"), before);
}

} // namespace
} // namespace vst
