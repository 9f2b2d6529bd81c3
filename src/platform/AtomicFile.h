#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace vst {

class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file with the content so that a crash leaves the old or the new file,
// never a cut one: a temporary file in the same folder, fsync, rename. Keeps the
// mode of an existing file. Throws FileWriteError.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view content);

} // namespace vst
