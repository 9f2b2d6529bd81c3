#pragma once

#include <string>
#include <string_view>

namespace vst {

// Whether text is well-formed UTF-8: no overlong forms, surrogates or code points past
// U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Text as a terminal or a window may show it: control characters (C0, DEL and C1) become
// escapes ("\n", "\t", "\r", "\x1b", "\u009b") and bytes that are not UTF-8 "\xHH", so
// that no name can split a line, move the cursor or recolour the screen. Showing the
// result again changes nothing.
std::string PrintableText(std::string_view text);

} // namespace vst
