/*
 * Matches names against masks with one recursive matcher. MatchesMask runs it with character sets
 * on, MatchesSearchWildcard with sets off and two extra rules for dots. A "[" that the matcher
 * reaches with sets on goes to parseSet, which throws InvalidMaskError when the set is malformed.
 * No state is kept between calls.
 */
#include "FileMask.h"

#include <cctype>
#include <vector>

namespace vst {
namespace {

// Masks are UTF-8; case folding covers ASCII, which is what the system's own masks hold.
char fold(char c) {
    // The cast to unsigned char is needed because tolower has undefined behaviour for negative
    // values other than EOF, and bytes above 0x7F may be negative as char.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Length of the UTF-8 sequence that starts with byte c, so "?" takes one character.
std::size_t charLength(unsigned char c) {
    if (c < 0x80)
        return 1;
    if ((c >> 5) == 0x6)
        return 2;
    if ((c >> 4) == 0xE)
        return 3;
    if ((c >> 3) == 0x1E)
        return 4;
    // A byte that cannot start a sequence counts as one character, so "?" still moves forward over
    // it.
    return 1;
}

struct SetItem {
    char Low;
    char High;
};

struct CharSet {
    bool Negated = false;
    std::vector<SetItem> Items;
    bool Contains(char c) const {
        bool in = false;
        for (const SetItem& item : Items)
            if (fold(c) >= fold(item.Low) && fold(c) <= fold(item.High))
                in = true;
        return in != Negated;
    }
};

// Parses the set starting at mask[pos] == '['; returns the position after ']'.
std::size_t parseSet(std::string_view mask, std::size_t pos, CharSet& set) {
    // Kept for the error, which reports positions from 1: in "a[bc" the bracket is at index 1 and
    // the message says 2.
    const std::size_t start = pos;
    ++pos;
    if (pos < mask.size() && mask[pos] == '!') {
        set.Negated = true;
        ++pos;
    }
    while (pos < mask.size() && mask[pos] != ']') {
        SetItem item{mask[pos], mask[pos]};
        // A "-" makes a range only with a character other than "]" after it. "[a-f]" gives one
        // item, a to f, while "[a-]" gives two single items, "a" and "-".
        if (pos + 2 < mask.size() && mask[pos + 1] == '-' && mask[pos + 2] != ']') {
            item.High = mask[pos + 2];
            pos += 2;
        }
        set.Items.push_back(item);
        ++pos;
    }
    // Both an unclosed set and an empty one, "[]" or "[!]", are errors.
    if (pos >= mask.size() || set.Items.empty())
        throw InvalidMaskError(mask, start + 1);
    return pos + 1;
}

bool matchFrom(std::string_view text, std::size_t t, std::string_view mask, std::size_t m,
               bool allowSets) {
    while (m < mask.size()) {
        const char mc = mask[m];
        if (mc == '*') {
            while (m < mask.size() && mask[m] == '*')
                ++m;
            if (m == mask.size())
                return true;
            // Each possible end of the run is tried, the shortest first. For "ab.txt" and "*.txt",
            // k = 0 and k = 1 fail on the dot and k = 2 matches the rest. The end of the text is
            // tried too, so "*[a" throws even for an empty text.
            for (std::size_t k = t; k <= text.size(); ++k)
                if (matchFrom(text, k, mask, m, allowSets))
                    return true;
            return false;
        }
        if (t >= text.size()) {
            // A malformed set later in the mask is still an error, even after a mismatch.
            if (allowSets && mc == '[') {
                CharSet set;
                parseSet(mask, m, set);
            }
            return false;
        }
        if (mc == '?') {
            t += charLength(static_cast<unsigned char>(text[t]));
            ++m;
        } else if (allowSets && mc == '[') {
            CharSet set;
            const std::size_t next = parseSet(mask, m, set);
            if (!set.Contains(text[t]))
                return false;
            ++t;
            m = next;
        } else {
            if (fold(mc) != fold(text[t]))
                return false;
            ++t;
            ++m;
        }
    }
    // The mask is used up, so the text must be as well: "a" does not match "ab", and an empty mask
    // matches only an empty text.
    return t == text.size();
}

} // namespace

InvalidMaskError::InvalidMaskError(std::string_view mask, std::size_t position)
    : std::runtime_error("'" + std::string(mask) + "' is an invalid mask at (" +
                         std::to_string(position) + ")") {}

bool MatchesMask(std::string_view text, std::string_view mask) {
    return matchFrom(text, 0, mask, 0, true);
}

// With sets off, "[" is compared as an ordinary character and no mask throws. For "read*.*" and
// "readme" the first match fails for want of a dot, then "read*" succeeds. The length test keeps
// ".*" from being cut down to an empty mask.
bool MatchesSearchWildcard(std::string_view name, std::string_view mask) {
    if (mask == "*.*" || mask == "*")
        return true;
    if (matchFrom(name, 0, mask, 0, false))
        return true;
    // "x*.*" also finds names without an extension, as the directory search does.
    if (mask.size() > 2 && mask.substr(mask.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return matchFrom(name, 0, mask.substr(0, mask.size() - 2), 0, false);
    return false;
}

// A "[" does not count, so "[ab]" gives false although MatchesMask reads it as a set.
bool HasWildcards(std::string_view mask) {
    return mask.find_first_of("*?") != std::string_view::npos;
}

} // namespace vst
