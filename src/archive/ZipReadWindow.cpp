/*
 * Serves small reads from a buffer refilled at the offset asked for, so reads a little further on
 * find their bytes there; a large read leaves the buffer as it was.
 */
#include "ZipReadWindow.h"

#include "ZipStream.h"

#include <algorithm>
#include <cstring>

namespace vst {

bool ZipReadWindow::Holds(const FileStream& file, std::uint64_t offset, std::size_t count) const {
    // Comparing first keeps the unsigned subtractions from wrapping: with 50 bytes held from 100,
    // 30 bytes at 120 fit and 31 do not.
    return &file == file_ && offset >= start_ && offset - start_ <= bytes_.size() &&
           count <= bytes_.size() - (offset - start_);
}

std::size_t ZipReadWindow::Read(FileStream& file, std::uint64_t offset, void* buffer,
                                std::size_t count) {
    if (!Holds(file, offset, count)) {
        if (count >= size_ / 2) {
            file.Seek(offset);
            return file.ReadFully(buffer, count);
        }
        bytes_.resize(size_);
        file.Seek(offset);
        bytes_.resize(file.ReadFully(bytes_.data(), size_));
        file_ = &file;
        start_ = offset;
    }
    const std::size_t at = static_cast<std::size_t>(offset - start_);
    const std::size_t got = std::min(count, bytes_.size() - at);
    std::memcpy(buffer, bytes_.data() + at, got);
    return got;
}

} // namespace vst
