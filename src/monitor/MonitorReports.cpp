/*
 * Builds the monitor's pages as lists of HTML lines, with BuildReport choosing the builder by
 * command number. The two per-task reports share eachTask, which writes the headings and
 * separators and calls the passed function for each body. A heading leaves its elements open, and
 * the body that follows has to close them. The log report takes the log file as it stands and only
 * redirects its image paths. Nothing is cached, so each call reads the tasks, folders or log
 * again.
 */
#include "MonitorReports.h"

#include "ArchiveNaming.h"
#include "FolderScan.h"
#include "LocaleFormat.h"
#include "MonitorProtocol.h"
#include "Paths.h"
#include "RunState.h"
#include "StatusReport.h"
#include "TasksList.h"
#include "TextHelpers.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

#include <sys/statvfs.h>

namespace vst {
namespace {

const QString kGreen = QStringLiteral("<font color=\"#008000\">");
const QString kFontEnd = QStringLiteral("</font>");
const QString kIndent = QStringLiteral("&nbsp;&nbsp;&nbsp;");

QString field(const QString& label, const QString& value, const QString& end) {
    return label + QStringLiteral(": ") + value + end;
}

// Lines 1 to 5 of a task's part: break, heading, name in green while a worker runs.
void addHeading(QStringList& out, const TTask& task, bool running, bool first) {
    if (!first)
        out << QStringLiteral("<br>");
    // Both elements stay open here: the body function that eachTask calls next has to begin by
    // closing them, or the rest of the task's part would be shown as heading.
    out << QStringLiteral("<h3><b>");
    if (running)
        out << kGreen;
    out << task.TaskName;
    if (running)
        out << kFontEnd;
}

void addSeparator(QStringList& out, const QString& imageBase) {
    out << QStringLiteral("<table border=\"0\" width=\"100%\">") << QStringLiteral("  <tr>")
        << QStringLiteral("\t <td  style=\"BORDER-BOTTOM: 1px solid\" width=\"100%\">&nbsp;</td>")
        << QStringLiteral("  </tr>") << QStringLiteral("</table>")
        << QStringLiteral("<a href=\"#top\"><img border=\"0\" src=\"") + imageBase +
               QStringLiteral("/qsrv/images/up.gif\"></a>")
        << QStringLiteral("<br>");
}

// Every task's part in list order with the separator between parts.
template <typename AddTask>
QStringList eachTask(const TTasksList& tasks, const RunState& runs, const QString& imageBase,
                     AddTask addTask) {
    if (tasks.Count() == 0)
        return {QStringLiteral("Tasks not found.")};
    QStringList out;
    for (int i = 0; i < tasks.Count(); ++i) {
        addHeading(out, *tasks.At(i), runs.IsBusy(*tasks.At(i)), i == 0);
        addTask(out, *tasks.At(i));
        if (i + 1 < tasks.Count())
            addSeparator(out, imageBase);
    }
    return out;
}

void addList(QStringList& out, const QString& label, const QStringList& lines) {
    out << field(label, {}, QStringLiteral("</br>"));
    for (const QString& line : lines)
        out << kIndent + line + QStringLiteral("</br>");
}

void addSchedule(QStringList& out, const TSheldueLine& line) {
    // Green marks an enabled schedule line here, unlike in the heading, where it marks a running
    // task. Both tests must agree, or the font element would stay open.
    if (line.Enabled)
        out << kGreen;
    out << kIndent + field(QStringLiteral("D"), QString::number(line.Day), QStringLiteral("; ")) +
               field(QStringLiteral("W"), WeekdayName(line.Weekday), QStringLiteral("; ")) +
               field(QStringLiteral("M"), MonthName(line.Month), QStringLiteral("; ")) +
               field(QStringLiteral("T"), FormatLongTime(line.Time), QStringLiteral(";</br>"));
    if (line.Enabled)
        out << kFontEnd;
}

// The closing tags end what addHeading opened. The + is applied before <<, so they share one list
// element with the date format.
void addTaskSettings(QStringList& out, const TTask& task) {
    const QString end = QStringLiteral("</br>");
    out << QStringLiteral("</b></h3>") +
               field(QStringLiteral("Date format"), DateSuffix(task.DTFormat), end)
        << field(QStringLiteral("Backup directory"), task.TargetPath, end)
        << field(QStringLiteral("Temporary folder"), task.TemporaryPath, end)
        << field(QStringLiteral("Limit, Mb"), QString::number(task.MaxSize), end)
        << field(QStringLiteral("Compression level"), QString::number(task.CompressionLevel), end);
    addList(out, QStringLiteral("Include"), task.Include);
    addList(out, QStringLiteral("Exclude"), task.Exclude);
    addList(out, QStringLiteral("Copy to"), task.CopyTo);
    out << field(QStringLiteral("Scheduling"), {}, end);
    for (const auto& line : task.Schedule)
        addSchedule(out, *line);
}

// Total and free bytes of the file system holding the folder; -1 for both when it cannot
// be asked. An empty path names no folder at all.
std::pair<double, double> driveSpace(const QString& folder) {
    struct statvfs info {};
    if (folder.isEmpty() || ::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return {-1, -1};
    // Both counts are in units of f_frsize, not f_bsize. f_bavail leaves out blocks reserved for
    // privileged users, so the result can be less than the unused space. Converting before
    // multiplying keeps the product out of integer arithmetic.
    return {double(info.f_blocks) * double(info.f_frsize),
            double(info.f_bavail) * double(info.f_frsize)};
}

// Whole megabytes, halves to even.
QString megabytesText(double bytes) {
    // In the default rounding mode 1572864 bytes, which is 1.5 MB, gives 2, and 2621440 bytes, 2.5
    // MB, gives 2 as well. The -1 that driveSpace returns on failure rounds to zero, so such a
    // folder is shown with 0.
    return QString::number(static_cast<long long>(std::nearbyint(bytes / 1048576.0)));
}

void addArchives(QStringList& out, const QString& folder) {
    out << QStringLiteral("<table border=\"0\" width=\"100%\">") << QStringLiteral("  <tr>")
        << QStringLiteral("    <td style=\"BORDER-BOTTOM: 1px solid\" width=\"47%\">File</td>")
        << QStringLiteral("    <td style=\"BORDER-BOTTOM: 1px solid\" width=\"33%\">Date</td>")
        << QStringLiteral("    <td style=\"BORDER-BOTTOM: 1px solid\" width=\"20%\">Size</td>")
        << QStringLiteral("  </tr>") << QStringLiteral("  <tr>");
    // Sizes are added up in bytes and turned into text once at the end, so any rounding in the
    // rows does not build up in the total. With an empty path the table is just its header and a
    // total for 0 bytes.
    std::uint64_t sum = 0;
    // An empty backup directory would scan the working folder.
    const auto entries = folder.isEmpty() ? std::vector<FolderEntry>{}
                                          : ScanFolder(folder, QStringLiteral("*.zip"), false);
    for (const FolderEntry& entry : entries) {
        out << QStringLiteral("<tr>")
            << QStringLiteral("<td width=\"47%\">") + entry.Name + QStringLiteral("</td>")
            << QStringLiteral("<td width=\"33%\">") + FormatShortDate(entry.Modified.date()) +
                   QStringLiteral(" : ") + FormatLongTime(entry.Modified.time()) +
                   QStringLiteral("</td>")
            << QStringLiteral("<td width=\"20%\">") + SizeText(entry.Size) + QStringLiteral("</td>")
            << QStringLiteral("</tr>");
        sum += entry.Size;
    }
    out << QStringLiteral("  </tr>") << QStringLiteral("  <tr>")
        << QStringLiteral("<td style=\"BORDER-TOP: 1px solid\" width=\"47%\">&nbsp;</td>")
        << QStringLiteral("<td style=\"BORDER-TOP: 1px solid\" width=\"33%\">&nbsp;</td>")
        << QStringLiteral("<td style=\"BORDER-TOP: 1px solid\" width=\"20%\">") + SizeText(sum) +
               QStringLiteral("</td>")
        << QStringLiteral("  </tr>") << QStringLiteral("</table>");
}

void addDirectory(QStringList& out, const TTask& task) {
    out << QStringLiteral("</b></h3>") +
               field(QStringLiteral("Backup directory"), task.TargetPath, QStringLiteral("</br>"));
    const auto [total, free] = driveSpace(task.TargetPath);
    out << field(QStringLiteral("Total Size, Mb"), megabytesText(total), QStringLiteral("<br>"))
        << field(QStringLiteral("Free space, Mb"), megabytesText(free), QStringLiteral("<br>"))
        << QStringLiteral("<br>");
    addArchives(out, task.TargetPath);
}

// Lines ended by CR LF, LF or CR; a break at the very end starts no further line.
QStringList splitLines(const QString& text) {
    // CR LF has to come first among the alternatives: were CR tried before it, "a\r\nb" would
    // split into a, an empty line and b.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // split gives at least one element, so last() is valid even for an empty text, which ends as
    // an empty list. Just one empty element goes: "a\r\n\r\n" keeps a and one empty line.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QStringList TaskReport(const TTasksList& tasks, const RunState& runs, const QString& imageBase) {
    QStringList out = eachTask(tasks, runs, imageBase, addTaskSettings);
    // The legend explains the letters addSchedule writes; without tasks the list holds just the
    // not-found line and needs none.
    if (tasks.Count() > 0)
        out << QStringLiteral("<br>")
            << QStringLiteral("<p align=\"right\"><FONT face=verdana size=1>D - day, W - weekday, "
                              "M - month, T - time.</font></p>");
    return out;
}

QStringList DirsReport(const TTasksList& tasks, const RunState& runs, const QString& imageBase) {
    return eachTask(tasks, runs, imageBase, addDirectory);
}

QStringList LogReport(const QString& imageBase) {
    QFile file(LogFile());
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("Log file is empty.")};
    QString text = QString::fromUtf8(file.readAll());
    // With the base B, images\a.gif becomes B/qsrv/images/a.gif, and so does Images\a.gif. The
    // replacement runs over the whole text, so the same characters inside a message are changed
    // too.
    text.replace(QStringLiteral("images\\"), imageBase + QStringLiteral("/qsrv/images/"),
                 Qt::CaseInsensitive);
    return splitLines(text);
}

QStringList BuildReport(int command, const TTasksList& tasks, const RunState& runs,
                        const QString& imageBase) {
    switch (command) {
    case monitor::TaskReport:
        return TaskReport(tasks, runs, imageBase);
    case monitor::DirsReport:
        return DirsReport(tasks, runs, imageBase);
    case monitor::LogReport:
        return LogReport(imageBase);
    case monitor::StatusReport:
        return StatusReport(tasks, runs);
    // Number 4 and unknown numbers land here. The empty list is still a report to
    // MonitorConnection, unlike nullopt, so the connection can go on to its next request.
    default:
        return {};
    }
}

} // namespace vst
