#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vst {

class FileStream;

// Reads of an archive at given places through one window of it: the local headers and data
// of small entries in a row come from one system call instead of two each. Reads as large
// as half the window go to the file directly. The file must not change while the window
// is in use.
class ZipReadWindow {
public:
    explicit ZipReadWindow(std::size_t size) : size_(size) {}

    // Reads up to count bytes at offset; returns what the file has there.
    std::size_t Read(FileStream& file, std::uint64_t offset, void* buffer, std::size_t count);

private:
    bool Holds(const FileStream& file, std::uint64_t offset, std::size_t count) const;

    const std::size_t size_;
    std::vector<std::uint8_t> bytes_;
    const FileStream* file_ = nullptr;
    std::uint64_t start_ = 0;
};

} // namespace vst
