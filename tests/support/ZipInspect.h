#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vst::test {

// One entry as Python's zipfile reads it from the central directory.
struct ZipInfoRow {
    std::string name;
    std::uint32_t flags = 0;
    std::uint32_t method = 0;
    std::uint32_t createSystem = 0;
    std::uint32_t externalAttr = 0;
    std::uint64_t size = 0;
    std::uint64_t packedSize = 0;
    std::uint32_t crc = 0;
};

// The entries of an archive in directory order; empty when zipfile cannot read it.
std::vector<ZipInfoRow> pythonZipList(const std::filesystem::path& archive);

// A file of the given size whose content is a hole: gigabytes without using the disk.
void makeSparseFile(const std::filesystem::path& file, std::uint64_t size);

} // namespace vst::test
