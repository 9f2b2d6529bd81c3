#include "HtmlLog.h"

#include "AtomicFile.h"
#include "Clock.h"
#include "LocaleFormat.h"
#include "PathNames.h"
#include "Paths.h"
#include "PrivateFolder.h"
#include "TextHelpers.h"
#include "UiPort.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vst {
namespace {

struct LevelStyle {
    const char* Colour; // written with its quotes
    const char* Image;
};

constexpr std::array<LevelStyle, 3> levelStyles = {{
    {"\"#008000\"", "info"},
    {"\"#800000\"", "warning"},
    {"\"#FF0000\"", "error"},
}};

const QString kEmptyLogText = QStringLiteral("Log file is empty.");

LevelStyle styleOf(int level) {
    if (level < 0 || level >= static_cast<int>(levelStyles.size()))
        return {"", ""};
    return levelStyles[static_cast<std::size_t>(level)];
}

// Messages may carry markup, so they go in as they are; callers escape the file names
// and error texts they put in. Line breaks are folded, so an entry keeps its lines, and
// other control characters escaped, so none reaches a terminal that shows the log.
QString withoutLineBreaks(const QString& message) {
    QString text = message;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(u'\r', u' ')
        .replace(u'\n', u' ');
    return PrintableText(text);
}

QString entryText(const QString& message, bool withDate, int level) {
    const LevelStyle style = styleOf(level);
    QString entry;
    if (withDate) {
        // Date and time are read from the clock separately.
        const QString date = FormatShortDate(CurrentDateTime().date());
        const QString time = FormatLongTime(CurrentDateTime().time());
        entry += QStringLiteral("<font face=\"verdana\" size=\"1\" color=\"#C0C0C0\"> Date:") +
                 date + QStringLiteral(" Time:") + time + QStringLiteral("</font><br>\r\n");
    }
    entry += QStringLiteral("<img border=\"0\" src=\"images\\") + QLatin1String(style.Image) +
             QStringLiteral(".gif\" width=\"16\" height=\"16\">\r\n");
    entry += QStringLiteral("&nbsp;&nbsp;&nbsp;<font face=\"verdana\" size=\"1\" color=") +
             QLatin1String(style.Colour) + u'>' + withoutLineBreaks(message) +
             QStringLiteral("</font><br>\r\n");
    return entry;
}

// The log's images are delivered beside the program; a log kept in another folder gets
// its own copies, so a browser finds them beside log.html. Best effort: a missing image
// never keeps an entry from being written.
void ensureLogImages(const QString& logFolder) {
    const QString source = JoinPath(ProgramFolder(), QStringLiteral("images"));
    const QString target = JoinPath(logFolder, QStringLiteral("images"));
    for (const LevelStyle& style : levelStyles) {
        const QString name = QLatin1String(style.Image) + QStringLiteral(".gif");
        const QString copy = JoinPath(target, name);
        const QString original = JoinPath(source, name);
        if (QFileInfo::exists(copy) || !QFileInfo::exists(original))
            continue;
        MakePrivateFolder(target);
        QFile::copy(original, copy);
    }
}

bool logHasEntries() {
    return QFileInfo(LogFile()).size() > 0;
}

// Appends the whole entry or nothing: a write cut short (a full disk) is taken back, so
// later entries never run on from a fragment.
bool appendWhole(const QString& file, const QByteArray& entry) {
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat before {};
    bool written = ::fstat(fd, &before) == 0;
    qsizetype done = 0;
    while (written && done < entry.size()) {
        const ssize_t n =
            ::write(fd, entry.constData() + done, static_cast<size_t>(entry.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            done += n;
    }
    if (!written && done > 0)
        static_cast<void>(::ftruncate(fd, before.st_size));
    return ::close(fd) == 0 && written;
}

} // namespace

bool WriteLog(const QString& message, bool withDate, int level) {
    const QString file = LogFile();
    ensureLogImages(QFileInfo(file).absolutePath());
    return appendWhole(file, entryText(message, withDate, level).toUtf8());
}

QString LogNotWritten() {
    return QStringLiteral("The log file \"%1\" cannot be written.").arg(LogFile().toHtmlEscaped());
}

QString LogNotTrimmed() {
    return QStringLiteral("The log file \"%1\" cannot be shortened to its size limit.")
        .arg(LogFile().toHtmlEscaped());
}

bool TrimLog(const QString& file, long long entries) {
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly))
        return !log.exists();
    QByteArrayList lines = log.readAll().split('\n');
    log.close();
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the final line break
    const long long keep = 3 * std::max(entries, 0LL);
    if (lines.size() <= keep)
        return true;
    QByteArray text;
    for (qsizetype i = lines.size() - static_cast<qsizetype>(keep); i < lines.size(); ++i) {
        QByteArray& line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        text += line + "\r\n";
    }
    try {
        WriteFileAtomically(QFile::encodeName(file).toStdString(), text.toStdString());
    } catch (const FileWriteError&) {
        return false; // reported to the caller, whose run goes on
    }
    return true;
}

void ViewProtocol() {
    if (logHasEntries())
        Ui().OpenWithDesktop(LogFile());
    else
        Ui().ShowMessage(kEmptyLogText, UiPort::Icon::Information);
}

void ClearProtocol() {
    if (!logHasEntries()) {
        Ui().ShowMessage(kEmptyLogText, UiPort::Icon::Information);
        return;
    }
    if (Ui().AskYesNo(QStringLiteral("Are you sure you want to clear the log file")))
        QFile::remove(LogFile());
}

} // namespace vst
