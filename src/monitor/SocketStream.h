#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vst {

// Owns a socket descriptor and closes it once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release();

private:
    int fd_ = -1;
};

// Appends a 32-bit signed integer in network byte order.
void AppendInt(std::string& out, std::int32_t value);

// Blocking reads and writes of the protocol's units on a connected socket: big-endian
// 32-bit integers, byte strings and LF-ended lines. Reads are buffered. Any failure
// (peer closed, reset, timed out, shut down) gives false or nullopt.
class SocketStream {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    explicit SocketStream(int fd) : fd_(fd) {}

    // Reads that have not got their bytes by the deadline fail; none: they wait as long
    // as the socket lets them.
    void SetDeadline(std::optional<Deadline> deadline) { deadline_ = deadline; }

    std::optional<std::int32_t> ReadInt();
    std::optional<std::string> ReadBytes(std::size_t length);
    // A line ended by LF, returned without the LF and without a CR right before it;
    // nullopt as soon as it is known to be longer than maxLength.
    std::optional<std::string> ReadLine(std::size_t maxLength);
    bool Write(std::string_view bytes);

private:
    bool Fill();
    // Waits until the socket has bytes to read; false when the deadline passed first.
    bool AwaitBytes() const;
    std::size_t Buffered() const { return buffer_.size() - pos_; }

    int fd_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::optional<Deadline> deadline_;
};

} // namespace vst
