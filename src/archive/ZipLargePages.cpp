#include "ZipLargePages.h"

#include <sys/mman.h>

namespace vst {

void AdviseLargePages(const void* data, std::size_t size) {
    constexpr std::uintptr_t kLargePage = 2u << 20;
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (from + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (from + size) & ~(kLargePage - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void GrowBuffer(ScratchBytes& buffer, std::size_t size) {
    if (buffer.size() >= size)
        return;
    // Released first: its bytes are not wanted, and copying them would touch both.
    buffer = ScratchBytes();
    buffer.reserve(size);
    AdviseLargePages(buffer.data(), size);
    buffer.resize(size);
}

} // namespace vst
