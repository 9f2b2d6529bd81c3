#include "FreePort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vst::test {
namespace {

struct PortRange {
    int First = 0;
    int Last = 0;
};

// The ports the system does not hand out by itself: below its ephemeral range, or above
// it when that starts too low to leave room.
PortRange unassignedPorts() {
    PortRange ephemeral{32768, 60999};
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral.First >> ephemeral.Last;
    if (ephemeral.First > 11024)
        return {10000, ephemeral.First - 1};
    return {ephemeral.Last + 1, 65535};
}

// Whether a socket on every address, IPv6 and IPv4 alike as the monitor listens, can take
// the port. Without SO_REUSEADDR a connection's or TIME_WAIT's hold on it counts as well.
bool bindable(std::uint16_t port) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const int no = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(port);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

std::uint16_t FreeTcpPort() {
    static std::mt19937 random{std::random_device{}()};
    const PortRange range = unassignedPorts();
    std::uniform_int_distribution<int> pick(range.First, range.Last);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = static_cast<std::uint16_t>(pick(random));
        if (bindable(port))
            return port;
    }
    throw std::runtime_error("no free TCP port outside the ephemeral range");
}

std::vector<std::uint16_t> FreeTcpPorts(int count) {
    std::vector<std::uint16_t> ports;
    while (static_cast<int>(ports.size()) < count) {
        const std::uint16_t port = FreeTcpPort();
        if (std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
    }
    return ports;
}

} // namespace vst::test
