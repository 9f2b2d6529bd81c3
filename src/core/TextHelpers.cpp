/*
 * Turns sizes, calendar numbers and control characters into display text; the names come from
 * fixed English tables indexed by the number itself.
 */
#include "TextHelpers.h"

#include "Utf8Text.h"

#include <array>

namespace vst {
namespace {

constexpr std::array<const char*, 8> weekdayNames = {"Any",      "Monday", "Tuesday",  "Wednesday",
                                                     "Thursday", "Friday", "Saturday", "Sunday"};

constexpr std::array<const char*, 13> monthNames = {
    "Any",  "January", "February",  "March",   "April",    "May",     "June",
    "July", "August",  "September", "October", "November", "December"};

template <std::size_t N> QString nameAt(const std::array<const char*, N>& names, int index) {
    // Checked while still signed, so a negative index is refused before the cast to an unsigned
    // size.
    if (index < 0 || index >= static_cast<int>(N))
        return {};
    return QString::fromLatin1(names[static_cast<std::size_t>(index)]);
}

} // namespace

QString SizeText(std::uint64_t bytes) {
    if (bytes <= 1024)
        return QString::number(bytes);
    // Adding half a kilobyte before dividing rounds to the nearest: 1535 gives "1 K", 1536 gives
    // "2 K".
    return QString::number((bytes + 512) / 1024) + QStringLiteral(" K");
}

QString RepeatChar(QChar character, int count) {
    return count > 0 ? QString(count, character) : QString();
}

QString WeekdayName(int weekday) {
    return nameAt(weekdayNames, weekday);
}
QString MonthName(int month) {
    return nameAt(monthNames, month);
}

QString PrintableText(const QString& text) {
    // The std::string argument selects the other overload, so this does not call itself.
    return QString::fromStdString(PrintableText(text.toStdString()));
}

} // namespace vst
