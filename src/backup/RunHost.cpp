/*
 * Gives the run's hooks empty defaults, so a host overrides just what it needs, and reduces an
 * HTML log entry to one terminal line.
 */
#include "RunHost.h"

#include "TextHelpers.h"

#include <QRegularExpression>

namespace vst {

void RunHost::TaskRowChanged(TTask&, const QString&, const QString&) {}
void RunHost::TaskListChanged() {}
void RunHost::ArchiveListChanged(TTask&) {}
void RunHost::LogWritten(const QString&, int) {}
void RunHost::FileFailed(const QString&) {}
bool RunHost::WantsFileProgress() const {
    return false;
}

QString PlainLogLine(const QString& message, int level) {
    static const char* const kinds[] = {"info", "warning", "error"};
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Tags go before entities are decoded; otherwise a file name logged as "&lt;b&gt;" would be
    // removed as markup.
    QString text = QString(message).remove(tag).simplified();
    // "&amp;" comes last, so that "&amp;lt;" ends as "&lt;" and is not decoded twice.
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    // A level outside 0 to 2 is shown as "info".
    const char* kind = level >= 0 && level <= 2 ? kinds[level] : kinds[0];
    return QString::fromLatin1(kind) + QStringLiteral(": ") + PrintableText(text.trimmed());
}

} // namespace vst
