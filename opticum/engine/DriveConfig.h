#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace opticum {

// A file that acts as a drive with a disc of the given capacity.
struct PseudoDriveSpec {
    std::string Path;
    std::int64_t CapacityBlocks = 0;
};

inline constexpr std::int64_t DefaultCapacityMiB = 700;

// $XDG_CONFIG_HOME/vestary/burner.ini (~/.config when the variable is not set).
std::filesystem::path BurnerConfigFile();

// The pseudo-drives of section [Drives]: keys 0, 1, ... up to the first missing one, each
// "stdio:<path>" optionally followed by ";<capacity in MiB>". A missing file lists none;
// a malformed entry throws BurnError.
std::vector<PseudoDriveSpec> ReadPseudoDrives(const std::filesystem::path& file);

} // namespace opticum
