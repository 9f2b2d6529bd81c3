#pragma once

#include "SocketStream.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vst {

// A connection that could not be made or broke during a request.
class MonitorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A TCP connection to host:port with Nagle off and 30-second send and receive timeouts,
// so a silent server ends in an error rather than a hang; with a deadline, connecting and
// sending give up by then as well. Throws MonitorError.
UniqueFd ConnectTo(const std::string& host, std::uint16_t port,
                   std::optional<SocketStream::Deadline> deadline = {});

// The monitor's side of the protocol over one connection.
class MonitorClient {
public:
    // With a deadline, every request still unanswered when it passes fails.
    MonitorClient(const std::string& host, std::uint16_t port,
                  std::optional<SocketStream::Deadline> Deadline = {});

    // Reports are HTML pages; a larger length is taken for a broken stream.
    static constexpr std::int32_t MaxReportLength = 256 << 20;

    // One request: the deciphered report, or nullopt when the server sends the length 0
    // (a refused reply or an empty report). A report announced longer than maxLength is
    // not read. Throws MonitorError, also when the server is too busy to serve this one.
    std::optional<std::string> Request(std::int32_t command, std::string_view password,
                                       std::string_view imageBase,
                                       std::int32_t MaxLength = MaxReportLength);

    // The challenge text of the last request.
    const std::string& LastChallenge() const { return challenge_; }

private:
    UniqueFd fd_;
    SocketStream stream_;
    std::string challenge_;
};

} // namespace vst
