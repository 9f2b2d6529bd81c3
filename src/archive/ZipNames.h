#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ZipRecords.h"

namespace vst {

// Text of CP437 bytes as UTF-8: the code page of names written by DOS-era tools.
std::string Cp437ToUtf8(std::string_view bytes);

// A stored name as read from the file: names flagged UTF-8 (bit 11) and names that are
// valid UTF-8 stay as they are; other names are CP437 and become UTF-8, and the flags
// then gain bit 11 so that a directory written back says what its names are.
std::string DecodeStoredName(std::string_view raw, std::uint16_t& flags);

// The name as others show it: the Info-ZIP Unicode Path extra field (0x7075) when its
// CRC-32 is that of the raw name, else the decoded raw name as above.
std::string DecodeStoredName(std::string_view raw, std::uint16_t& flags, const ExtraField& extra);

// A stored name for showing: as it is when it is UTF-8, else read as CP437 (names that a
// writer flagged UTF-8 all the same).
std::string DisplayName(std::string_view storedName);

} // namespace vst
