#pragma once

#include <cstddef>
#include <cstdint>

// The numbers of the monitoring protocol shared by the server and its client.
namespace vst::monitor {

// 1 to 3 are HTML pages for people; 5 is the tasks' state for programs (the fleet view).
// 4 stays unused: monitors have long been told it names no report.
enum Command : std::int32_t { TaskReport = 1, DirsReport = 2, LogReport = 3, StatusReport = 5 };

inline constexpr int DefaultPort = 4999;

// A reply longer than this, or negative, ends the connection: one client cannot make the
// server hold more than this for it.
inline constexpr std::int32_t MaxReplyLength = 1 << 20;

// The image base line, without its line end; a longer one ends the connection.
inline constexpr std::size_t MaxImageBaseLength = 16384;

} // namespace vst::monitor
