#pragma once

#include <filesystem>
#include <string>

namespace vst::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const {
        return path_ / child;
    }

    // Writes a file (making its folders) and returns its full path.
    std::filesystem::path write(const std::filesystem::path& relative,
                                std::string_view content) const;
    // Makes a folder (and its parents) and returns its full path.
    std::filesystem::path mkdir(const std::filesystem::path& relative) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);

} // namespace vst::test
