#pragma once

#include <cstdint>
#include <vector>

namespace vst::test {

// A TCP port where nothing listens or is connected now, for a server a test starts (or a
// port expected to refuse). It lies outside the system's ephemeral range: ports there are
// handed to outgoing connections too, and another test's connection could take one between
// this check and the server's listen.
std::uint16_t FreeTcpPort();
// count such ports, all different.
std::vector<std::uint16_t> FreeTcpPorts(int count);

} // namespace vst::test
