#pragma once

#include <cstdint>

namespace vst {

// Returns once the tick counter has moved on by the given milliseconds (the 32-bit wrap
// of the counter included). On the main thread the Qt event loop keeps running all the
// while, so timers and queued calls are served; on any other thread it only waits.
void WaitProcessing(std::uint32_t milliseconds);

} // namespace vst
