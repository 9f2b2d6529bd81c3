#pragma once

#include "StatusReport.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vst {

// One machine of a fleet: where its monitoring server listens.
struct FleetTarget {
    std::string Host;
    std::uint16_t Port = 0;
};

// What one machine answered.
struct FleetAnswer {
    enum class Status { Ok, Refused, Unreachable };
    Status State = Status::Unreachable;
    std::string Error; // why, when not Ok
    std::vector<TaskStatus> Tasks;
};

// Asks every target for its status report at once, each within the timeout from now;
// the answers come in the order of the targets. A report announced longer than 16 MB is
// not read: that target is unreachable, with the reason. A server that does not know the status
// report (an older vst) answers as one that refuses the password does.
std::vector<FleetAnswer> AskFleet(const std::vector<FleetTarget>& targets,
                                  std::string_view password, std::chrono::milliseconds timeout);

} // namespace vst
