/*
 * Orders and formats the texts of list cells. A comparison tries whole numbers, then date-times,
 * then plain text, and uses a kind only when both cells parse as it, so a number against a word is
 * compared as text.
 */
#include "ListCompare.h"

#include "LocaleFormat.h"

#include <optional>

namespace vst {

namespace {

int compare(auto x, auto y) {
    // Gives -1, 0 or 1; a plain difference could overflow for large numbers.
    return (x > y) - (x < y);
}

std::optional<qlonglong> wholeNumber(QString text) {
    text.remove(QLatin1Char(' '));
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // toLongLong accepts a leading "+", but such a text is not treated as a number here.
    if (!ok || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return value;
}

} // namespace

// Works from the right so that an insertion does not shift the positions still to come: for
// "1234567", position 5 gives "1234 567", then position 2 gives "1 234 567".
QString GroupThousands(const QString& text, QChar separator) {
    QString grouped = text;
    // Positions counted from 1: before L-2, L-5, ... while greater than 1.
    for (qsizetype position = text.size() - 2; position > 1; position -= 3)
        grouped.insert(position - 1, separator);
    return grouped;
}

int CompareCaptions(const QString& a, const QString& b) {
    const qsizetype common = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode() < 128 ? QChar::toLower(a[i].unicode()) : a[i].unicode();
        const char16_t y = b[i].unicode() < 128 ? QChar::toLower(b[i].unicode()) : b[i].unicode();
        if (x != y)
            return compare(x, y);
    }
    // With an equal common part, the shorter text comes first.
    return compare(a.size(), b.size());
}

int ListCompareValues(const QString& a, const QString& b) {
    const auto numberA = wholeNumber(a);
    const auto numberB = wholeNumber(b);
    if (numberA && numberB)
        return compare(*numberA, *numberB);
    const auto timeA = ParseDateTime(a.trimmed());
    const auto timeB = ParseDateTime(b.trimmed());
    if (timeA && timeB)
        return compare(*timeA, *timeB);
    return CompareCaptions(a, b);
}

} // namespace vst
