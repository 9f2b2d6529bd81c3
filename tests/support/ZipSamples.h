#pragma once

#include <filesystem>
#include <string>

namespace vst::test {

// An archive written by the engine with entries a.txt and b.txt encrypted with the
// password "right" and c.txt not encrypted; each entry holds its own name.
void writeEncryptedSample(const std::filesystem::path& file);

// A wrong password that passes the one-byte check of the old cipher for the archive's first
// entry (one password in 256 does): only the data can tell it is wrong.
std::string passwordPassingTheCheckByte(const std::filesystem::path& archive);

} // namespace vst::test
