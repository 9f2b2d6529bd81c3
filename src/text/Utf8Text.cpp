/*
 * Checks UTF-8 and turns text into a form fit for display. PrintableText takes one sequence at a
 * time from the front, and utf8SequenceLength asks IsValidUtf8 about just that sequence, so one
 * bad byte is escaped alone and the valid text around it is kept.
 */
#include "Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vst {
namespace {

// The length of the UTF-8 sequence at the start of text, 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text) {
    // front() needs a non-empty text, which the loop in PrintableText ensures.
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    // The lead byte only proposes a length. C0 80 proposes 2, but IsValidUtf8 refuses it as
    // overlong and the result is 0.
    return length != 0 && length <= text.size() && IsValidUtf8(text.substr(0, length)) ? length : 0;
}

void appendEscape(std::string& out, const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c >> 5) == 0x6) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c >> 4) == 0xE) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c >> 3) == 0x1E) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence is cut off by the end of the text; this test also keeps the loop below
        // within bounds.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc >> 6) != 0x2)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = cp << 6 | (cc & 0x3F);
        }
        // Indexed by the number of continuation bytes, the smallest code point that needs that
        // many. C0 80 decodes to 0, below 0x80, and is refused.
        static const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        const auto first = static_cast<unsigned char>(text.front());
        if (length == 0) {
            appendEscape(out, "\\x%02x", first);
        } else if (first == '\n') {
            out += "\\n";
        } else if (first == '\t') {
            out += "\\t";
        } else if (first == '\r') {
            out += "\\r";
        } else if (first < 0x20 || first == 0x7F) {
            // C2 80 to C2 9F encode U+0080 to U+009F, and there the second byte equals the code
            // point, so it can be printed directly. Reading text[1] is within bounds because the
            // sequence was found valid with length 2.
            appendEscape(out, "\\x%02x", first);
        } else if (first == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
            appendEscape(out, "\\u%04x", static_cast<unsigned char>(text[1]));
        } else {
            // Backslashes pass through here unescaped, which is why a second pass leaves earlier
            // escapes alone.
            out.append(text.substr(0, length));
        }
        // An invalid byte has length 0 but must still be removed, or the loop would never end.
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return out;
}

} // namespace vst
