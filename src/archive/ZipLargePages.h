#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vst {

// Asks the kernel to back the 2 MiB pages that lie wholly inside the range with large pages:
// a buffer of tens of MiB written once then takes a few page faults instead of one per
// 4 KiB, each of which costs about as much as reading a small entry. Only advice: the
// memory stays what it is.
void AdviseLargePages(const void* data, std::size_t size);

// Grows buffer to at least size bytes, advised into large pages; what it held is not kept.
void GrowBuffer(std::vector<std::uint8_t>& buffer, std::size_t size);

} // namespace vst
