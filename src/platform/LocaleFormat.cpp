/*
 * Writes dates and times in the default locale's formats and reads them back by trying a list of
 * formats in turn. Each parser hands its list to firstReadable, which returns the first valid
 * result, so the order of a list decides how an ambiguous text is read. ParseDateTime builds on
 * the date and time parsers by trying the places where the text could be split.
 */
#include "LocaleFormat.h"

#include <QLocale>
#include <QStringList>

namespace vst {
namespace {

// The locale's format without time-zone fields, which the stored forms never carry.
QString withoutZone(QString format) {
    // "HH:mm:ss t" becomes "HH:mm:ss " here, and the trim takes the space left behind.
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

// Two-digit years are ambiguous when read back; the date is written with four.
QString withFullYear(QString format) {
    // "dd.MM.yy" becomes "dd.MM.yyyy". The test is needed because the replacement would double a
    // year that already has four letters.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString shortDateFormat() {
    return withFullYear(QLocale().dateFormat(QLocale::ShortFormat));
}
QString longTimeFormat() {
    return withoutZone(QLocale().timeFormat(QLocale::LongFormat));
}

QStringList timeFormats() {
    const QLocale locale;
    return {longTimeFormat(),
            withoutZone(locale.timeFormat(QLocale::ShortFormat)),
            QStringLiteral("HH:mm:ss"),
            QStringLiteral("H:mm:ss"),
            QStringLiteral("h:mm:ss AP"),
            QStringLiteral("h:mm:ssAP"),
            QStringLiteral("HH:mm"),
            QStringLiteral("h:mm AP"),
            QStringLiteral("HH.mm.ss"),
            QStringLiteral("H.mm.ss")};
}

// The locale's own forms come first. Among the fixed ones month-first precedes day-first, so
// "3/4/2024" is 4 March unless an earlier format accepts it.
QStringList dateFormats() {
    const QLocale locale;
    return {shortDateFormat(),
            locale.dateFormat(QLocale::ShortFormat),
            QStringLiteral("yyyy-MM-dd"),
            QStringLiteral("M/d/yyyy"),
            QStringLiteral("d.M.yyyy"),
            QStringLiteral("d/M/yyyy"),
            QStringLiteral("M/d/yy"),
            QStringLiteral("d.M.yy"),
            QStringLiteral("yyyy/M/d")};
}

template <typename T, typename Read>
std::optional<T> firstReadable(const QString& text, const QStringList& formats, Read read) {
    const QString value = text.simplified();
    if (value.isEmpty())
        return std::nullopt;
    // The user's own locale first (it knows its AM/PM words), then the C locale.
    for (const QLocale& locale : {QLocale(), QLocale::c()}) {
        // All formats are tried under one locale before the next locale gets its turn.
        for (const QString& format : formats) {
            const T parsed = read(locale, value, format);
            if (parsed.isValid())
                return parsed;
        }
    }
    return std::nullopt;
}

} // namespace

QString FormatShortDate(const QDate& date) {
    return QLocale().toString(date, shortDateFormat());
}

QString FormatLongTime(const QTime& time) {
    return QLocale().toString(time, longTimeFormat());
}

QString FormatDateTime(const QDateTime& dateTime) {
    const QString date = FormatShortDate(dateTime.date());
    // ParseDateTime reads a lone date as midnight, so leaving the time out loses nothing.
    if (dateTime.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + FormatLongTime(dateTime.time());
}

std::optional<QDate> ParseDate(const QString& text) {
    return firstReadable<QDate>(
        text, dateFormats(), [](const QLocale& l, const QString& v, const QString& f) {
            // A two-digit year is first read as 19xx. "05" gives 1905 and is moved to 2005, while
            // "75" stays 1975, so the range is 1950 to 2049. Formats with four-digit years are
            // left alone.
            QDate d = l.toDate(v, f);
            // Two-digit years belong to this century and the last.
            if (d.isValid() && !f.contains(QLatin1String("yyyy")) && d.year() < 1950)
                d = d.addYears(100);
            return d;
        });
}

std::optional<QTime> ParseTime(const QString& text) {
    return firstReadable<QTime>(
        text, timeFormats(),
        [](const QLocale& l, const QString& v, const QString& f) { return l.toTime(v, f); });
}

std::optional<QDateTime> ParseDateTime(const QString& text) {
    const QString value = text.simplified();
    if (value.isEmpty())
        return std::nullopt;
    // ISO form with a "T" or a space between the parts.
    const QDateTime iso = QDateTime::fromString(value, Qt::ISODate);
    if (iso.isValid())
        return iso;
    // Dates may hold spaces themselves ("5 Mar 2024"), so try every space as the split.
    for (qsizetype space = value.indexOf(QLatin1Char(' ')); space > 0;
         space = value.indexOf(QLatin1Char(' '), space + 1)) {
        // In "5 Mar 2024 14:30" the parts "5" and "5 Mar" are no dates, so the third space makes
        // the split. The time is parsed only once the left part reads as a date.
        const auto date = ParseDate(value.left(space));
        const auto time = date ? ParseTime(value.mid(space + 1)) : std::nullopt;
        if (time)
            return QDateTime(*date, *time);
    }
    if (const auto date = ParseDate(value))
        return QDateTime(*date, QTime(0, 0));
    return std::nullopt;
}

// Numbers are tried first, so "-1" is true and "0" false; other words, such as "yes", and empty
// text give nullopt.
std::optional<bool> ParseTruth(const QString& text) {
    const QString value = text.trimmed();
    bool isNumber = false;
    const long long number = value.toLongLong(&isNumber);
    if (isNumber)
        return number != 0;
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

} // namespace vst
