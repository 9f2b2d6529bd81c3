/*
 * Reads the HTML log back, either as separate entries or as a complete page for a browser. Both
 * ways start from readLog, which gives an empty text when the file cannot be opened, so the result
 * is then an empty list or a page with an empty body. The patterns and colours must stay in step
 * with the markup that WriteLog produces.
 */
#include "LogPage.h"

#include "AtomicFile.h"
#include "HtmlLog.h"
#include "PathNames.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vst {
namespace {

// The colour is compared with its quotes, as the message pattern captures it; the empty colour of
// an unknown level ends as -1.
int levelOfColour(QStringView colour) {
    if (colour == u"\"#008000\"")
        return LogInformation;
    if (colour == u"\"#800000\"")
        return LogWarning;
    if (colour == u"\"#FF0000\"")
        return LogError;
    return -1;
}

QString readLog(const QString& logFile) {
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

std::vector<LogEntry> ReadLogEntries(const QString& logFile) {
    static const QRegularExpression dateLine(
        QStringLiteral("^<font face=\"verdana\" size=\"1\" color=\"#C0C0C0\"> (.*)</font><br>$"));
    static const QRegularExpression messageLine(
        QStringLiteral("^&nbsp;&nbsp;&nbsp;<font face=\"verdana\" size=\"1\" "
                       "color=(\"[^\"]*\"|)>(.*)</font><br>$"));
    std::vector<LogEntry> entries;
    QString when;
    // Each line is tested as a date, then as a message; image lines match neither and are passed
    // over.
    for (QString line : readLog(logFile).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (const auto date = dateLine.match(line); date.hasMatch()) {
            when = date.captured(1);
        } else if (const auto message = messageLine.match(line); message.hasMatch()) {
            entries.push_back({when, levelOfColour(message.capturedView(1)), message.captured(2)});
            // The date belongs to one message only; without this, a following entry written
            // without a date would show the previous one.
            when.clear();
        }
    }
    return entries;
}

QString WriteLogPage(const QString& logFile) {
    QString log = readLog(logFile);
    log.replace(QStringLiteral("images\\"), QStringLiteral("images/"), Qt::CaseInsensitive);
    // The page lies in the log's own folder so that its relative image links lead to the same
    // images.
    const QString page =
        JoinPath(QFileInfo(logFile).absolutePath(), QStringLiteral("log-view.html"));
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Vestary log</title>\n</head>\n<body>\n") +
        log + QStringLiteral("</body>\n</html>\n");
    WriteFileAtomically(QFile::encodeName(page).toStdString(), html.toUtf8().toStdString());
    return page;
}

} // namespace vst
