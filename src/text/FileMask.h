#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vst {

// A mask with a malformed character set; the message names the mask and the position.
class InvalidMaskError : public std::runtime_error {
public:
    InvalidMaskError(std::string_view mask, std::size_t position);
};

// The toolkit's file-mask match: case-insensitive, "*" any run (separators included),
// "?" one character, "[a-f]" / "[!x]" sets. Whole text against whole mask.
bool MatchesMask(std::string_view text, std::string_view mask);

// The directory search's wildcards: "*" any run, "?" one character, no sets, and
// "*.*" matches every name, with or without a dot. Case-insensitive.
bool MatchesSearchWildcard(std::string_view name, std::string_view mask);

// True when the mask holds "*" or "?".
bool HasWildcards(std::string_view mask);

} // namespace vst
