#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace vst {

// Dates and times as the user writes them: the short date and long time formats of the
// default QLocale (the system's LC_TIME unless a test sets another). Years are always
// written with four digits. Reading is lenient: the user's formats, then the common
// 12- and 24-hour forms and ISO (yyyy-MM-dd HH:mm:ss, HH:mm:ss), so a value written
// under another locale still reads.

QString FormatShortDate(const QDate& date);
QString FormatLongTime(const QTime& time);
// Date, a space and the time; the time is left out when it is exactly midnight.
QString FormatDateTime(const QDateTime& dateTime);

std::optional<QDate> ParseDate(const QString& text);
std::optional<QTime> ParseTime(const QString& text);
std::optional<QDateTime> ParseDateTime(const QString& text);

// A stored truth value: a number (non-zero is true) or "True"/"False" in any case.
std::optional<bool> ParseTruth(const QString& text);

} // namespace vst
