/*
 * Swaps the process-wide umask for a scope and reads permission bits through the stat tool.
 */
#include "FileModes.h"

#include "Process.h"

#include <sys/stat.h>

namespace vst::test {

ScopedUmask::ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() {
    ::umask(previous_);
}

std::string StatMode(const std::filesystem::path& file) {
    ProcessResult result = runProcess("stat", {"-c", "%a", file.string()});
    // Without its line end the output compares equal to plain text such as "600".
    while (!result.output.empty() && result.output.back() == '\n')
        result.output.pop_back();
    return result.output;
}

} // namespace vst::test
