#pragma once

#include <filesystem>

namespace vst::test {

// An archive written by the engine with entries a.txt and b.txt encrypted with the
// password "right" and c.txt not encrypted; each entry holds its own name.
void writeEncryptedSample(const std::filesystem::path& file);

} // namespace vst::test
