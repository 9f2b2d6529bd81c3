// The three reports as a monitor receives them from the real server.
#include "ServerFixture.h"

#include "MonitorProtocol.h"
#include "Paths.h"

#include <QFile>

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>

namespace vst::test {
namespace {

using Lines = std::vector<std::string>;
using ::testing::UnorderedElementsAre;

const std::string nbsp = "&nbsp;&nbsp;&nbsp;";
const std::string green = "<font color=\"#008000\">";

// Appends b to a copy of a, so a chain such as Separator() + docs + mail builds a new list and
// leaves its operands as they were.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Cuts a report at its CR LF pairs and drops them: "a", CR LF, "b", CR LF gives the two lines "a"
// and "b". Text after the last pair is not added as a line but fails the check at the end, because
// start then stops short of the report's size. An empty report gives no lines and passes.
Lines Split(const std::string& report) {
    Lines lines;
    std::size_t start = 0, end;
    while ((end = report.find("\r\n", start)) != std::string::npos) {
        lines.push_back(report.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, report.size()) << "every line ends with CR LF";
    return lines;
}

Lines Separator() {
    return {"<table border=\"0\" width=\"100%\">",
            "  <tr>",
            "\t <td  style=\"BORDER-BOTTOM: 1px solid\" width=\"100%\">&nbsp;</td>",
            "  </tr>",
            "</table>",
            "<a href=\"#top\"><img border=\"0\" src=\"pics/qsrv/images/up.gif\"></a>",
            "<br>"};
}

class MonitorReportsTest : public ServerFixture {
protected:
    // home belongs to the base class, so it already exists when these initializers run. Nothing
    // here creates mailTarget: the expected zeros for Mail depend on that folder being absent.
    std::string docsTarget = (home / "archives" / "docs").string();
    std::string mailTarget = (home / "missing").string();

    // Docs: lists and two schedule lines, one on. Mail: a worker runs for it.
    void LoadTwoTasks() {
        // A schedule line holds an on flag, time, day, weekday and month. "-1,14:07:09,5,1,3" is
        // on and must read D: 5, Monday, March; "0,08:30:00,0,7,12" is off and must read D: 0,
        // Sunday, December. The tilde before each list value must not reach the report.
        WriteTask("Docs", "[Parameters]\nArcName=Docs\nDTFormat=3\nTargetPath=" + docsTarget +
                              "\nTemporaryPath=/tmp/docs\nMaxSize=700\nCompressionLevel=9\n"
                              "[Include]\n0=~/home/ann/Docs\n1=~%HOME%/Mail\n"
                              "[Exclude]\n0=~*.tmp\n"
                              "[Schedule]\n0=~-1,14:07:09,5,1,3\n1=~0,08:30:00,0,7,12\n");
        // Leaves out the temporary path, the include and exclude lists and the schedules, so the
        // report has to show their headings with nothing after them.
        WriteTask("Mail", "[Parameters]\nArcName=Mail\nDTFormat=0\nTargetPath=" + mailTarget +
                              "\nMaxSize=50\nCompressionLevel=1\n[CopyTo]\n0=~/mnt/usb\n");
        tasks.LoadAll();
        ASSERT_EQ(tasks.Count(), 2);
        // Find needs the loaded list, so this follows LoadAll. The held pointer makes IsBusy true
        // for Mail alone, which is what turns its title green in the reports.
        runs.held = {tasks.Find(QStringLiteral("Mail"))};
    }

    // The tests don't assume in which order LoadAll lists the tasks. They ask here and arrange the
    // expected text to match.
    bool DocsFirst() const { return tasks.At(0)->TaskName == QLatin1String("Docs"); }

    // Format 3 is shown as the date of the fixture's fixed clock, 2024-03-05. Green encloses just
    // the schedule that is on. The copy heading appears although the task has no such list, and
    // %HOME% stays unexpanded.
    Lines DocsSettings() const {
        return {"<h3><b>",
                "Docs",
                "</b></h3>Date format: 2024-03-05</br>",
                "Backup directory: " + docsTarget + "</br>",
                "Temporary folder: /tmp/docs</br>",
                "Limit, Mb: 700</br>",
                "Compression level: 9</br>",
                "Include: </br>",
                nbsp + "/home/ann/Docs</br>",
                nbsp + "%HOME%/Mail</br>",
                "Exclude: </br>",
                nbsp + "*.tmp</br>",
                "Copy to: </br>",
                "Scheduling: </br>",
                green,
                nbsp + "D: 5; W: Monday; M: March; T: 14:07:09;</br>",
                "</font>",
                nbsp + "D: 0; W: Sunday; M: December; T: 08:30:00;</br>"};
    }

    // Here green encloses the name, since a run holds this task. Date format 0 leaves the text
    // after its heading empty.
    Lines MailSettings() const {
        return {"<h3><b>",
                green,
                "Mail",
                "</font>",
                "</b></h3>Date format: </br>",
                "Backup directory: " + mailTarget + "</br>",
                "Temporary folder: </br>",
                "Limit, Mb: 50</br>",
                "Compression level: 1</br>",
                "Include: </br>",
                "Exclude: </br>",
                "Copy to: </br>",
                nbsp + "/mnt/usb</br>",
                "Scheduling: </br>"};
    }

    // Both parts in list order, the separator and a break between them.
    Lines InListOrder(const Lines& docs, const Lines& mail) const {
        return (DocsFirst() ? docs : mail) + Separator() + Lines{"<br>"} +
               (DocsFirst() ? mail : docs);
    }
};

TEST_F(MonitorReportsTest, TaskReportListsSettingsAndSchedules) {
    LoadTwoTasks();
    StartServer();
    // The legend comes once, after the last task, and not once per task.
    const Lines footer = {"<br>",
                          "<p align=\"right\"><FONT face=verdana size=1>D - day, W - weekday, "
                          "M - month, T - time.</font></p>"};
    EXPECT_EQ(Ask(monitor::TaskReport),
              Joined(InListOrder(DocsSettings(), MailSettings()) + footer));
}

// The last line opens a row that the first line of ArchiveTableFoot closes, so head and foot fit
// together even with no archive rows between them. Each is seven lines long, a number the offsets
// in the archive test build on.
Lines ArchiveTableHead() {
    return {"<table border=\"0\" width=\"100%\">",
            "  <tr>",
            "    <td style=\"BORDER-BOTTOM: 1px solid\" width=\"47%\">File</td>",
            "    <td style=\"BORDER-BOTTOM: 1px solid\" width=\"33%\">Date</td>",
            "    <td style=\"BORDER-BOTTOM: 1px solid\" width=\"20%\">Size</td>",
            "  </tr>",
            "  <tr>"};
}

Lines ArchiveTableFoot(const std::string& sum) {
    return {"  </tr>",
            "  <tr>",
            "<td style=\"BORDER-TOP: 1px solid\" width=\"47%\">&nbsp;</td>",
            "<td style=\"BORDER-TOP: 1px solid\" width=\"33%\">&nbsp;</td>",
            "<td style=\"BORDER-TOP: 1px solid\" width=\"20%\">" + sum + "</td>",
            "  </tr>",
            "</table>"};
}

// Joins the five lines of a row into one string, so that a whole row can be compared as a single
// element when the order of rows is unknown. The date is the modification time the archive test
// sets.
std::string ArchiveRow(const std::string& name, const std::string& size) {
    return Joined({"<tr>", "<td width=\"47%\">" + name + "</td>",
                   "<td width=\"33%\">5 Mar 2024 : 10:20:30</td>",
                   "<td width=\"20%\">" + size + "</td>", "</tr>"});
}

TEST_F(MonitorReportsTest, DirsReportListsArchivesWithSizesAndSpace) {
    LoadTwoTasks();
    const QDateTime written(QDate(2024, 3, 5), QTime(10, 20, 30));
    // The sizes cover both ways of printing: 1000 stays in bytes, 2048 is exactly 2 K, and 5000 /
    // 1024 = 4.88 rounds up to 5 K. The upper-case extension checks that letter case doesn't
    // matter.
    for (const auto& [name, size] : {std::pair{"a.zip", 1000}, {"b.ZIP", 2048}, {"c.zip", 5000}}) {
        const auto file =
            home.write(std::filesystem::path("archives/docs") / name, std::string(size, 'x'));
        QFile handle(QString::fromStdString(file.string()));
        // Setting a file time needs an open file, and ReadWrite opens it without cutting its
        // content, so the size under test is kept.
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // Neither a folder with an archive's name nor a file of another type may appear. An extra row
    // would shift the table foot away from the offset checked below.
    home.mkdir("archives/docs/folder.zip");
    home.write("archives/docs/notes.txt", "not an archive");
    StartServer();

    const Lines lines = Split(Ask(monitor::DirsReport).value());
    // Gives the index of the first equal line, or lines.size() if there is none.
    const auto at = [&](const std::string& line) {
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) -
                                        lines.begin());
    };
    // Clamps both ends to the report, so a short or wrong report fails an expectation instead of
    // reading past the end. With 43 lines, a slice of 7 from 40 reports the failure and returns
    // the last 3.
    const auto slice = [&](std::size_t from, std::size_t count) {
        EXPECT_LE(from + count, lines.size());
        return Lines(lines.begin() + std::min(from, lines.size()),
                     lines.begin() + std::min(from + count, lines.size()));
    };
    // The figures depend on the disk the test runs on, so just the wording and the presence of
    // digits are checked.
    const std::regex megabytes("(Total Size|Free space), Mb: [0-9]+<br>");

    // Docs: the space of a real file system, then its three archives in the order the
    // folder lists them (checked as a set), summed to 8048 bytes.
    const std::size_t docs = at("Docs");
    EXPECT_EQ(slice(docs + 1, 1), Lines{"</b></h3>Backup directory: " + docsTarget + "</br>"});
    for (const std::string& line : slice(docs + 2, 2))
        EXPECT_TRUE(std::regex_match(line, megabytes)) << line;
    // Offsets count from the title line: the directory is at +1, the two space lines at +2 and +3,
    // a break at +4, and the table head from +5 to +11.
    EXPECT_EQ(slice(docs + 4, 8), Lines{"<br>"} + ArchiveTableHead());
    std::vector<std::string> rows;
    // Three rows of five lines start at +12, +17 and +22, which puts the foot at +27.
    for (std::size_t row = 0; row < 3; ++row)
        rows.push_back(Joined(slice(docs + 12 + 5 * row, 5)));
    EXPECT_THAT(rows, UnorderedElementsAre(ArchiveRow("a.zip", "1000"), ArchiveRow("b.ZIP", "2 K"),
                                           ArchiveRow("c.zip", "5 K")));
    // The sum is taken over bytes and then rounded: 8048 / 1024 = 7.86, hence 8 K.
    EXPECT_EQ(slice(docs + 27, 7), ArchiveTableFoot("8 K"));

    // Mail: its folder is missing, so no space (-1 rounds to 0) and no archives.
    const Lines mail = Lines{green,
                             "Mail",
                             "</font>",
                             "</b></h3>Backup directory: " + mailTarget + "</br>",
                             "Total Size, Mb: 0<br>",
                             "Free space, Mb: 0<br>",
                             "<br>"} +
                       ArchiveTableHead() + ArchiveTableFoot("0");
    // The expected block begins with the green tag, one line before the name that at() finds.
    EXPECT_EQ(slice(at("Mail") - 1, mail.size()), mail);

    // Both parts with the separator and a break between them, nothing after.
    const Lines docsHead = {"<h3><b>", "Docs"};
    // Docs runs from one line before its title to +33, which makes 35 lines. Mail is its 21 lines
    // above plus the heading line that opens it, 22 in all.
    const std::size_t docsPart = 35, mailPart = 1 + mail.size();
    const Lines between = Separator() + Lines{"<br>"};
    const Lines mailHead = {"<h3><b>", green};
    EXPECT_EQ(slice(0, 2), DocsFirst() ? docsHead : mailHead);
    EXPECT_EQ(slice(DocsFirst() ? docsPart : mailPart, between.size()), between);
    // With 8 lines between the parts the total is 35 + 8 + 22 = 65, so anything added after the
    // second part would show.
    EXPECT_EQ(lines.size(), docsPart + between.size() + mailPart);
}

TEST_F(MonitorReportsTest, DirsReportOfEmptyBackupDirectoryScansNothing) {
    // The working folder must not be listed in place of a directory that is not set.
    home.write("Archives-in-cwd.zip", "x");
    WriteTask("Blank", "[Parameters]\nArcName=Blank\nTargetPath=\n");
    tasks.LoadAll();
    StartServer();
    // A single task gets no separator, so the report ends with the table foot.
    const Lines expected = Lines{"<h3><b>",
                                 "Blank",
                                 "</b></h3>Backup directory: </br>",
                                 "Total Size, Mb: 0<br>",
                                 "Free space, Mb: 0<br>",
                                 "<br>"} +
                           ArchiveTableHead() + ArchiveTableFoot("0");
    EXPECT_EQ(Ask(monitor::DirsReport), Joined(expected));
}

TEST_F(MonitorReportsTest, LogReportPutsImagesUnderTheImageBase) {
    // The image folder name followed by a backslash is replaced whatever its letter case, even in
    // plain text, while "images/y" with a forward slash stays. The third line ends in LF alone and
    // the last has no end, yet both must arrive with CR LF.
    home.write(
        "log.html",
        "<font size=\"2\">3/5/2024 14:07:09</font><br>\r\n"
        "<img border=\"0\" src=\"images\\info.gif\"> <font color=\"#000000\">Start</font><br>\r\n"
        "<img border=\"0\" src=\"IMAGES\\error.gif\"> Images\\x and images/y<br>\n"
        "last line without an end");
    StartServer();
    EXPECT_EQ(Ask(monitor::LogReport),
              Joined({"<font size=\"2\">3/5/2024 14:07:09</font><br>",
                      "<img border=\"0\" src=\"pics/qsrv/images/info.gif\"> <font "
                      "color=\"#000000\">Start</font><br>",
                      "<img border=\"0\" src=\"pics/qsrv/images/error.gif\"> pics/qsrv/images/x "
                      "and images/y<br>",
                      "last line without an end"}));
}

TEST_F(MonitorReportsTest, MissingLogSaysSo) {
    StartServer();
    // The missing file still yields a normal report of one line, not a refused request.
    EXPECT_EQ(Ask(monitor::LogReport), Joined({"Log file is empty."}));
}

TEST_F(MonitorReportsTest, NoTasksIsSaidForBothTaskReports) {
    StartServer();
    // The list is left unloaded, so it is empty. The command is printed on failure to tell which
    // of the two reports was wrong.
    for (const int command : {monitor::TaskReport, monitor::DirsReport})
        EXPECT_EQ(Ask(command), Joined({"Tasks not found."})) << command;
}

} // namespace
} // namespace vst::test
