/*
 * Turns a connected socket into integers, byte strings and lines, and closes descriptors through a
 * move-only owner. The read methods take from a buffer and call Fill when it runs short; Fill
 * first waits for bytes within the deadline, then receives a chunk. Bytes beyond the requested
 * unit stay buffered for the next read, whatever its kind. The stream itself does not close its
 * descriptor.
 */
#include "SocketStream.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vst {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Moving onto itself would otherwise close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

// The caller must close the result, as the destructor now finds -1 and does nothing.
int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void AppendInt(std::string& out, std::int32_t value) {
    // Unsigned, so the shifts act on the plain bit pattern; 258 becomes the bytes 0, 0, 1, 2.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(bits >> shift));
}

bool SocketStream::AwaitBytes() const {
    if (!deadline_)
        return true;
    for (;;) {
        // Worked out anew on each pass, so interrupted waits don't extend the deadline. Rounding
        // up turns the last fraction of a millisecond into a 1 ms wait instead of a busy loop.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            *deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wanted{fd_, POLLIN, 0};
        const int ready =
            ::poll(&wanted, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX)));
        if (ready > 0)
            return true; // bytes, an end or an error: recv tells which
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool SocketStream::Fill() {
    // Drops what was already read, so positions in the buffer from before this call no longer
    // hold.
    buffer_.erase(0, pos_);
    pos_ = 0;
    std::array<char, 16384> chunk;
    for (;;) {
        if (!AwaitBytes())
            return false;
        const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
        if (got > 0) {
            buffer_.append(chunk.data(), static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return false;
    }
}

std::optional<std::string> SocketStream::ReadBytes(std::size_t length) {
    // On failure the bytes received so far stay unread in the buffer.
    while (Buffered() < length)
        if (!Fill())
            return std::nullopt;
    std::string bytes = buffer_.substr(pos_, length);
    pos_ += length;
    return bytes;
}

std::optional<std::int32_t> SocketStream::ReadInt() {
    const auto bytes = ReadBytes(4);
    if (!bytes)
        return std::nullopt;
    std::uint32_t value = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended over the higher bits.
    for (const char byte : *bytes)
        value = value << 8 | static_cast<unsigned char>(byte);
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> SocketStream::ReadLine(std::size_t maxLength) {
    // Room for the line, a CR before its LF, and the LF.
    const std::size_t limit = maxLength + 2;
    std::size_t end;
    while ((end = buffer_.find('\n', pos_)) == std::string::npos) {
        if (Buffered() >= limit || !Fill())
            return std::nullopt;
    }
    std::string line = buffer_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Still needed after the limit above, because one chunk can bring an overlong line together
    // with its LF.
    if (line.size() > maxLength)
        return std::nullopt;
    return line;
}

bool SocketStream::Write(std::string_view bytes) {
    // A send may take only part of the bytes, so the rest is offered again. The read deadline
    // plays no part here.
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that went away is a failed write, not a SIGPIPE.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace vst
