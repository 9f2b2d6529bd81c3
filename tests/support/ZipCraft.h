#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vst::test {

// One entry of a hand-made archive: what tools never write, written on purpose.
struct CraftEntry {
    CraftEntry(std::string entryName, std::string entryData, bool deflated = false)
        : name(std::move(entryName)), data(std::move(entryData)), deflate(deflated) {}

    std::string name;
    std::string data;
    bool deflate = false;
    std::uint32_t mode = 0100644; // UNIX mode in the high 16 bits of the attributes
    std::uint32_t dosAttributes = 0x20;
    std::optional<std::uint32_t> claimedSize; // uncompressed size in both headers
    std::optional<std::uint32_t> crc;         // CRC-32 in both headers
};

CraftEntry craftLink(const std::string& name, const std::string& target);
CraftEntry craftFolder(const std::string& name);

// The bytes of an archive with these entries (host UNIX), prefix written ahead of it
// without the offsets knowing.
std::string craftZip(const std::vector<CraftEntry>& entries, const std::string& prefix = {},
                     const std::string& comment = {});
void writeCraftedZip(const std::filesystem::path& file, const std::vector<CraftEntry>& entries,
                     const std::string& prefix = {}, const std::string& comment = {});

} // namespace vst::test
