/*
 * Finds the burner's settings file and turns its list of pseudo-drives into paths with capacities
 * in blocks. One malformed entry fails the whole list, with a message that quotes the file, key
 * and value.
 */
#include "DriveConfig.h"

#include "BurnEngine.h"
#include "IniFile.h"

#include <cstdlib>

namespace opticum {
namespace {

constexpr std::string_view kPrefix = "stdio:";
// 512 blocks to the MiB, so the default of 700 MiB becomes 358400 blocks.
constexpr std::int64_t blocksPerMiB = 1024 * 1024 / BlockSize;

[[noreturn]] void malformed(const std::filesystem::path& file, int key, const std::string& value) {
    throw BurnError(file.string() + ": [Drives] " + std::to_string(key) + "=" + value +
                    " is not \"stdio:<path>\" or \"stdio:<path>;<capacity in MiB>\".");
}

PseudoDriveSpec parseEntry(const std::filesystem::path& file, int key, const std::string& value) {
    if (value.rfind(kPrefix, 0) != 0)
        malformed(file, key, value);
    std::string path = value.substr(kPrefix.size());
    std::int64_t mib = DefaultCapacityMiB;
    // The last semicolon separates, so "stdio:/a;b;100" gives the path "/a;b" and 100 MiB. A path
    // that contains a semicolon therefore needs an explicit capacity.
    if (const auto separator = path.rfind(';'); separator != std::string::npos) {
        const auto capacity = vst::IniFile::ParseInt(path.substr(separator + 1));
        if (!capacity || *capacity <= 0)
            malformed(file, key, value);
        mib = *capacity;
        path.resize(separator);
    }
    if (path.empty())
        malformed(file, key, value);
    return {path, mib * blocksPerMiB};
}

} // namespace

std::filesystem::path BurnerConfigFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as not set.
    if (config && *config)
        return std::filesystem::path(config) / "vestary" / "burner.ini";
    const char* home = std::getenv("HOME");
    // Without HOME the path is relative to the working directory.
    return std::filesystem::path(home ? home : "") / ".config" / "vestary" / "burner.ini";
}

std::vector<PseudoDriveSpec> ReadPseudoDrives(const std::filesystem::path& file) {
    const vst::IniFile ini(file);
    std::vector<PseudoDriveSpec> drives;
    for (int key = 0;; ++key) {
        const auto value = ini.Value("Drives", std::to_string(key));
        if (!value)
            return drives;
        drives.push_back(parseEntry(file, key, *value));
    }
}

} // namespace opticum
