/*
 * Checks the HTML log end to end: WriteLog appends entries, TrimLog shortens the file, and
 * ViewProtocol and ClearProtocol act on it for the user. The tests work on real files: a fixture
 * points the data folder at a temporary one, the code under test writes or reads log.html there,
 * and the test compares the bytes with lines built by small helpers. A dated entry takes three
 * CRLF-ended lines (date, image, message), and the expected line numbers and trim limits rest on
 * that. A fake clock fixes the times, and a recording UI stands in for dialogs and the desktop.
 */
#include "HtmlLog.h"

#include "FakeClock.h"
#include "FaultInjection.h"
#include "LocaleFormat.h"
#include "Paths.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <QFile>
#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace vst {
namespace {

namespace fs = std::filesystem;

// Splits at CRLF only, so a lone \n stays inside its line and shows up in a comparison. The CRLF
// that ends the text adds no empty last line: "a\r\nb\r\n" gives {"a", "b"}. Text after the last
// CRLF is kept as a line, so an unfinished entry would be counted too.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The link in the log has a backslash, as WriteLog writes it. An empty name gives "images\.gif",
// which is what a level without an image is expected to produce.
std::string imageLine(const std::string& image) {
    return "<img border=\"0\" src=\"images\\" + image + ".gif\" width=\"16\" height=\"16\">";
}

// The colour must bring its own quotes, because none are added here; an empty one leaves a bare
// "color=" in the tag.
std::string messageLine(const std::string& colour, const std::string& text) {
    return "&nbsp;&nbsp;&nbsp;<font face=\"verdana\" size=\"1\" color=" + colour + ">" + text +
           "</font><br>";
}

// The log lives in a temporary data folder; the clock stands at 5 March 2024, 14:07:09.
class HtmlLogTest : public ::testing::Test {
protected:
    // The body runs after temp and clock are built, so the folder path is ready. The destructor
    // body runs before temp is destroyed, so the data folder setting is dropped first.
    HtmlLogTest() { SetDataFolder(QString::fromStdString(temp.path().string())); }
    ~HtmlLogTest() override { SetDataFolder({}); }

    std::string log() const { return test::readFile(temp / "log.html"); }

    test::TempDir temp;
    test::FakeClock clock;
};

TEST_F(HtmlLogTest, FirstEntryCreatesAFileOfExactlyThreeLines) {
    ASSERT_FALSE(fs::exists(temp / "log.html"));
    ASSERT_TRUE(WriteLog("        Backup \"Docs\" started.", true, LogWarning));

    // The expected date and time come from the same formatting helpers as the rest of the program,
    // so the test holds under whatever locale it runs in.
    const std::string date = FormatShortDate(QDate(2024, 3, 5)).toStdString();
    const std::string time = FormatLongTime(QTime(14, 7, 9)).toStdString();
    EXPECT_EQ(log(), "<font face=\"verdana\" size=\"1\" color=\"#C0C0C0\"> Date:" + date +
                         " Time:" + time + "</font><br>\r\n" + imageLine("warning") + "\r\n" +
                         messageLine("\"#800000\"", "        Backup \"Docs\" started.") + "\r\n");
}

TEST_F(HtmlLogTest, EachLevelHasItsColourAndImage) {
    struct Case {
        int level;
        const char* colour;
        const char* image;
    };
    // Levels 5 and -1 lie outside the three known ones. They must still be written, with neither
    // colour nor image name, rather than be refused.
    const Case cases[] = {
        {LogInformation, "\"#008000\"", "info"},
        {LogWarning, "\"#800000\"", "warning"},
        {LogError, "\"#FF0000\"", "error"},
        {5, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases) {
        // Entries are appended, so the log of the previous case has to go first. Without a date an
        // entry is two lines, image and message, which is all the comparison expects.
        fs::remove(temp / "log.html");
        ASSERT_TRUE(WriteLog("m", false, c.level));
        EXPECT_EQ(linesOf(log()),
                  (std::vector<std::string>{imageLine(c.image), messageLine(c.colour, "m")}))
            << c.level;
    }
}

TEST_F(HtmlLogTest, EntriesAreAppended) {
    ASSERT_TRUE(WriteLog("one", true, LogInformation));
    clock.advanceSeconds(1);
    ASSERT_TRUE(WriteLog("two", true, LogError));
    const auto lines = linesOf(log());
    // Two dated entries make 2 x 3 = 6 lines: index 2 is the first message, 3 the second date line
    // and 5 the second message.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], messageLine("\"#008000\"", "one"));
    EXPECT_NE(lines[3].find(FormatLongTime(QTime(14, 7, 10)).toStdString()), std::string::npos);
    EXPECT_EQ(lines[5], messageLine("\"#FF0000\"", "two"));
}

// Messages keep their markup; line breaks never split an entry, and no other control
// character reaches a terminal that shows the log.
TEST_F(HtmlLogTest, MessageMarkupIsKeptLineBreaksFoldedAndControlsEscaped) {
    // A \r\n pair folds into one space, not two, and a lone \r or \n into one space as well. A tab
    // is no line break here: it is written as a backslash and a t.
    const std::pair<const char*, const char*> cases[] = {
        {"Error: <b>\"a.txt\"</b>", "Error: <b>\"a.txt\"</b>"},
        {"Tom &amp; Jerry", "Tom &amp; Jerry"},
        {"line\nbreak\r\nand\rreturn", "line break and return"},
        {"Bücher €", "Bücher €"},
        {"red \x1b[31mname\x7f\tend", "red \\x1b[31mname\\x7f\\tend"},
    };
    for (const auto& [message, written] : cases) {
        fs::remove(temp / "log.html");
        ASSERT_TRUE(WriteLog(QString::fromUtf8(message), false, LogInformation));
        const auto lines = linesOf(log());
        ASSERT_EQ(lines.size(), 2u) << message;
        EXPECT_EQ(lines[1], messageLine("\"#008000\"", written));
    }
}

// A full disk takes an entry whole or not at all: later entries never run on from a fragment.
TEST_F(HtmlLogTest, EntryThatDoesNotFitLeavesNoFragment) {
    ASSERT_TRUE(WriteLog("first", true, LogInformation));
    const std::string before = log();
    {
        // The opening font tag of the date line is longer than 40 bytes, so the limit strikes
        // inside the first line of the entry. The block confines the limit to this one write, and
        // the third entry needs the space again.
        const test::FileSizeLimit limit(before.size() + 40); // room for part of the next entry only
        EXPECT_FALSE(WriteLog("this entry does not fit on the disk", true, LogError));
    }
    EXPECT_EQ(log(), before);
    ASSERT_TRUE(WriteLog("third", true, LogInformation));
    const auto lines = linesOf(log());
    // Six lines are the first and third entries alone; a leftover of the refused one would change
    // the count or shift the last message.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], messageLine("\"#008000\"", "third"));
}

TEST_F(HtmlLogTest, UnwritableLogIsReportedNotThrown) {
    // A folder under the log's name makes opening it for writing fail whatever rights the test
    // runs with, which file permissions would not do for root.
    temp.mkdir("log.html");
    EXPECT_FALSE(WriteLog("lost", true, LogError));
}

TEST_F(HtmlLogTest, ImagesArePutBesideTheLogOnce) {
    // This text differs from the shipped image, so copying over it would be noticed. The two
    // images not yet there must be filled in all the same.
    temp.write("images/info.gif", "the user's own");
    ASSERT_TRUE(WriteLog("m", true, LogInformation));
    const fs::path shipped = fs::path(ProgramFolder().toStdString()) / "images";
    for (const char* name : {"warning.gif", "error.gif"})
        EXPECT_EQ(test::readFile(temp / "images" / name), test::readFile(shipped / name)) << name;
    EXPECT_EQ(test::readFile(temp / "images/info.gif"), "the user's own");
}

// The build copies the delivered images beside this test program too.
TEST(LogImages, AreSixteenPixelGifsOnATransparentGround) {
    const QString folder = ProgramFolder() + "/images/";
    // The colours are judged by proportion, not exact value, so a change of shade passes. Green
    // 128 with red and blue 0 is accepted; green 128 with red 70 is not, as 128 is below 140.
    const auto green = [](const QColor& c) { return c.green() > 2 * std::max(c.red(), c.blue()); };
    const auto amber = [](const QColor& c) {
        return c.red() > 200 && c.green() > 100 && c.blue() < 80;
    };
    const auto red = [](const QColor& c) { return c.red() > 2 * std::max(c.green(), c.blue()); };
    struct Case {
        const char* name;
        QPoint body; // a pixel of the coloured shape
        std::function<bool(const QColor&)> colourOk;
    };
    const Case cases[] = {
        {"info.gif", {3, 8}, green},
        {"warning.gif", {4, 13}, amber},
        {"error.gif", {3, 8}, red},
    };
    for (const Case& c : cases) {
        const QImage image(folder + c.name, "GIF");
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), QSize(16, 16)) << c.name;
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << c.name;
        EXPECT_EQ(image.pixelColor(c.body).alpha(), 255) << c.name;
        EXPECT_TRUE(c.colourOk(image.pixelColor(c.body))) << c.name;
    }
}

class TrimLogTest : public HtmlLogTest {
protected:
    // Numbers the lines from 1, so the text that remains shows which lines were dropped. The
    // ending can be chosen to tell a rewritten file from an untouched one.
    fs::path numbered(int count, const char* ending = "\r\n") {
        std::string text;
        for (int i = 1; i <= count; ++i)
            text += "line " + std::to_string(i) + ending;
        return temp.write("log.html", text);
    }
    QString file() const { return QString::fromStdString((temp / "log.html").string()); }
};

TEST_F(TrimLogTest, KeepsTheLastThreeLinesPerEntry) {
    numbered(9);
    ASSERT_TRUE(TrimLog(file(), 2));
    EXPECT_EQ(log(), "line 4\r\nline 5\r\nline 6\r\nline 7\r\nline 8\r\nline 9\r\n");
}

TEST_F(TrimLogTest, AFileWithinTheLimitIsLeftUntouched) {
    // Six lines are exactly the limit for two entries. A rewrite would turn each \n into CRLF, so
    // equal bytes show that the file was not rewritten.
    numbered(6, "\n");
    const std::string before = log();
    ASSERT_TRUE(TrimLog(file(), 2));
    EXPECT_EQ(log(), before);
}

TEST_F(TrimLogTest, RewrittenLinesEndWithCrLf) {
    numbered(4, "\n");
    ASSERT_TRUE(TrimLog(file(), 1));
    EXPECT_EQ(log(), "line 2\r\nline 3\r\nline 4\r\n");
}

TEST_F(TrimLogTest, ZeroEntriesEmptiesTheFile) {
    numbered(3);
    ASSERT_TRUE(TrimLog(file(), 0));
    EXPECT_TRUE(fs::exists(temp / "log.html"));
    EXPECT_EQ(log(), "");
}

TEST_F(TrimLogTest, MissingFileStaysMissing) {
    // Having nothing to trim counts as success, and the call must not create the file.
    EXPECT_TRUE(TrimLog(file(), 2));
    EXPECT_FALSE(fs::exists(temp / "log.html"));
}

TEST_F(TrimLogTest, UnreadableFileIsReported) {
    temp.mkdir("log.html");
    EXPECT_FALSE(TrimLog(file(), 2));
}

class LogCommandsTest : public HtmlLogTest {
protected:
    const QString empty = QStringLiteral("Log file is empty.");
    const QString question = QStringLiteral("Are you sure you want to clear the log file");
};

TEST_F(LogCommandsTest, MissingOrEmptyLogSaysSoAndOpensNothing) {
    // The first pass has no file and the second an empty one; both must look the same to the user.
    // Each command gives one message, hence two per pass, and the new recorder starts each pass
    // with empty lists.
    for (const bool exists : {false, true}) {
        if (exists)
            temp.write("log.html", "");
        test::RecordingUi ui(true);
        ViewProtocol();
        ClearProtocol();
        EXPECT_EQ(ui.messages, (QStringList{empty, empty}));
        EXPECT_EQ(ui.icons, (std::vector{UiPort::Icon::Information, UiPort::Icon::Information}));
        EXPECT_TRUE(ui.opened.isEmpty());
        EXPECT_TRUE(ui.questions.isEmpty());
    }
}

TEST_F(LogCommandsTest, ViewOpensTheLogWithTheDesktop) {
    ASSERT_TRUE(WriteLog("m", true, LogInformation));
    test::RecordingUi ui;
    ViewProtocol();
    EXPECT_EQ(ui.opened, QStringList{LogFile()});
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(LogCommandsTest, ClearDeletesTheLogOnlyOnYes) {
    ASSERT_TRUE(WriteLog("m", true, LogInformation));
    {
        // The block ends this recorder before the next is installed, since a recorder's destructor
        // sets the UI to null whichever one is current.
        test::RecordingUi ui(false);
        ClearProtocol();
        EXPECT_EQ(ui.questions, QStringList{question});
        EXPECT_TRUE(fs::exists(temp / "log.html"));
    }
    test::RecordingUi ui(true);
    ClearProtocol();
    EXPECT_EQ(ui.questions, QStringList{question});
    EXPECT_FALSE(fs::exists(temp / "log.html"));
}

} // namespace
} // namespace vst
