#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace vst {

// Asks the kernel to back the 2 MiB pages that lie wholly inside the range with large pages:
// a buffer of tens of MiB written once then takes a few page faults instead of one per
// 4 KiB, each of which costs about as much as reading a small entry. Only advice: the
// memory stays what it is.
void AdviseLargePages(const void* data, std::size_t size);

// Leaves the bytes of a buffer uninitialised: one that is written before it is read is not
// zeroed first, which for tens of MiB costs about as much as filling it.
template <class T> struct UninitialisedAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = UninitialisedAllocator<U>; };
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ScratchBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Grows buffer to at least size bytes, advised into large pages; what it held is not kept.
void GrowBuffer(ScratchBytes& buffer, std::size_t size);

} // namespace vst
