#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Sent in place of the challenge line to a connection refused for load, then closed. A
// monitor of ours names the reason; an older one takes it for a challenge, and its reply
// meets the closed connection like any broken one.
inline constexpr std::string_view BusyLine =
    "Busy: the monitor serves too many connections. Try again later.";

} // namespace vst::monitor
