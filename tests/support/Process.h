#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vst::test {

struct ProcessResult {
    int exitCode = -1;
    std::string output; // standard output and standard error, interleaved
};

// Runs a program (found on PATH) with arguments, no shell involved.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir = {});

// Full path of a program the build put beside vst (vst, vst-cli, *.plu).
std::filesystem::path binPath(const std::string& name);

} // namespace vst::test
