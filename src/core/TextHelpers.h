#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

namespace vst {

// The byte count when it is at most 1024, otherwise kilobytes rounded to the nearest
// whole number followed by " K".
QString SizeText(std::uint64_t bytes);

// The character repeated count times (empty for a count of 0 or less).
QString RepeatChar(QChar character, int count);

// 0 "Any", 1 "Monday" .. 7 "Sunday"; empty outside 0..7.
QString WeekdayName(int weekday);
// 0 "Any", 1 "January" .. 12 "December"; empty outside 0..12.
QString MonthName(int month);

// Text for a terminal, a window or the log with its control characters escaped ("\n",
// "\x1b"), as the archive engine shows names.
QString PrintableText(const QString& text);

} // namespace vst
