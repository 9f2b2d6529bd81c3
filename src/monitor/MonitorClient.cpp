/*
 * Plays the client's part of the monitor protocol over TCP. ConnectTo resolves the host and tries
 * its addresses in turn; the client puts a stream on the connected socket, and Request runs one
 * exchange on it: command, challenge, encrypted reply, length, report. The password itself is not
 * sent, only the challenge encrypted with it. Failures are thrown as MonitorError, while a refusal
 * comes back as an empty result.
 */
#include "MonitorClient.h"

#include "MonitorProtocol.h"
#include "Rc5.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace vst {
namespace {

constexpr std::chrono::milliseconds Timeout{30000};
// A challenge line is a date, a time and a number; anything longer is not a server of ours.
constexpr std::size_t MaxChallengeLength = 1024;

// Splits into whole seconds and the rest in microseconds: 1500 ms gives 1 and 500000.
timeval asTimeval(std::chrono::milliseconds span) {
    return {static_cast<time_t>(span.count() / 1000),
            static_cast<suseconds_t>(span.count() % 1000 * 1000)};
}

// The socket's send timeout also bounds connect(); a zero timeout would mean none.
void setOptions(int fd, std::optional<SocketStream::Deadline> deadline) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::chrono::milliseconds sendTimeout = Timeout;
    // The time left, rounded up so that a fraction of a millisecond still counts as 1. A deadline
    // already passed is lifted to 1 ms, and a distant one is capped at 30 s.
    if (deadline)
        sendTimeout = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(
                                     *deadline - std::chrono::steady_clock::now()),
                                 std::chrono::milliseconds(1), Timeout);
    const timeval receive = asTimeval(Timeout);
    const timeval send = asTimeval(sendTimeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
}

[[noreturn]] void fail(const std::string& what) {
    throw MonitorError(what);
}

} // namespace

UniqueFd ConnectTo(const std::string& host, std::uint16_t port,
                   std::optional<SocketStream::Deadline> deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0)
        fail("cannot resolve " + host + ": " + ::gai_strerror(status));
    // Frees the address list on each way out, the throw at the end included.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

    int lastError = 0;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        UniqueFd fd(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC,
                             address->ai_protocol));
        if (fd.get() < 0) {
            lastError = errno;
            continue;
        }
        // Worked out anew for each address, so a later attempt gets only the time still left.
        setOptions(fd.get(), deadline);
        if (::connect(fd.get(), address->ai_addr, address->ai_addrlen) == 0)
            return fd;
        // Saved before the descriptor is closed at the end of this pass, since closing may change
        // errno.
        lastError = errno;
    }
    fail("cannot connect to " + host + ":" + std::to_string(port) + ": " +
         std::strerror(lastError));
}

MonitorClient::MonitorClient(const std::string& host, std::uint16_t port,
                             std::optional<SocketStream::Deadline> deadline)
    : fd_(ConnectTo(host, port, deadline)), stream_(fd_.get()) {
    stream_.SetDeadline(deadline);
}

std::optional<std::string> MonitorClient::Request(std::int32_t command, std::string_view password,
                                                  std::string_view imageBase,
                                                  std::int32_t maxLength) {
    std::string message;
    AppendInt(message, command);
    if (!stream_.Write(message))
        fail("the connection broke while sending the command");
    auto challenge = stream_.ReadLine(MaxChallengeLength);
    if (!challenge)
        fail("no challenge from the server");
    // The busy line arrives in place of a challenge, so it has to be caught before it is encrypted
    // and answered as one.
    if (*challenge == monitor::BusyLine)
        fail("the server is busy with other monitors and refused the connection; "
             "try again later");
    challenge_ = *challenge;

    // Encrypted in a copy, so that challenge_ keeps the line as the server sent it.
    std::string reply = challenge_;
    rc5::EncryptText(reply, password);
    message.clear();
    // Taken after the encryption, and counts the reply alone; the image base after it is ended by
    // the line break instead.
    AppendInt(message, static_cast<std::int32_t>(reply.size()));
    message += reply;
    message += imageBase;
    message += '\n';
    if (!stream_.Write(message))
        fail("the connection broke while sending the reply");

    const auto length = stream_.ReadInt();
    // A negative length must stop here, because the cast to an unsigned size below would make it
    // huge.
    if (!length || *length < 0)
        fail("no report length from the server");
    // Compared before any of the report is read, so the announced number alone cannot cause a
    // large read.
    if (*length > maxLength)
        fail("the server announced a report of " + std::to_string(*length) +
             " bytes, more than the " + std::to_string(maxLength >> 20) + " MB allowed");
    // Zero is how a refusal shows; AskFleet reports it as Refused, unlike a broken connection,
    // which throws.
    if (*length == 0)
        return std::nullopt;
    auto report = stream_.ReadBytes(static_cast<std::size_t>(*length));
    if (!report)
        fail("the connection broke while reading the report");
    rc5::DecryptText(*report, password);
    return report;
}

} // namespace vst
