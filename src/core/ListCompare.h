#pragma once

#include <QString>

namespace vst {

// The text with the separator inserted between groups of three characters counted from
// the right: "1234567" becomes "1 234 567" with a space.
QString GroupThousands(const QString& text, QChar separator);

// Orders two cell texts: as whole numbers once spaces are removed ("1 000" after "999"),
// else as date-times in the user's format, else as text without regard to ASCII case.
// Negative, zero or positive.
int ListCompareValues(const QString& a, const QString& b);

// The caption comparison of the first column: text without regard to ASCII case.
int CompareCaptions(const QString& a, const QString& b);

} // namespace vst
