#pragma once

#include "Process.h"

#include <filesystem>
#include <string>

namespace vst::test {

// Archive checks by other tools; each returns the tool's exit code and output.
ProcessResult unzipTest(const std::filesystem::path& archive, const std::string& password = {});
ProcessResult sevenZipTest(const std::filesystem::path& archive, const std::string& password = {});
// Python's zipfile: opens the archive and reads every entry, checking each CRC.
ProcessResult pythonZipTest(const std::filesystem::path& archive, const std::string& password = {});
// Extracts with 7-Zip into a folder.
ProcessResult sevenZipExtract(const std::filesystem::path& archive,
                              const std::filesystem::path& target,
                              const std::string& password = {});
// Extracts with Info-ZIP unzip into a folder.
ProcessResult unzipExtract(const std::filesystem::path& archive,
                           const std::filesystem::path& target, const std::string& password = {});

// Runs `vst-cli zip ARGS...`.
ProcessResult vstZip(std::vector<std::string> args);

// tests/fixtures: the hand-made and damaged archives.
std::filesystem::path fixturesDir();

} // namespace vst::test
