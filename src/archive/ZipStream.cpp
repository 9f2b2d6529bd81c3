/*
 * Moves bytes to and from files, memory, and a spool that begins in memory and changes to a
 * temporary file when it outgrows its limit. Read and Write report trouble by a short count, not
 * by an exception, so callers must compare the result with what they asked for. FileStream keeps
 * its own position and passes it to each system call, leaving the descriptor's offset unused. The
 * functions that create files end in a private constructor that takes over an open descriptor,
 * which the destructor closes.
 */
#include "ZipStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vst {

// Read may give less than asked before the end, so it is called until the buffer is full or it
// returns 0. A result below count therefore means the end or a failure.
std::size_t Stream::ReadFully(void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = Read(p + done, count - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

std::uint64_t Stream::CopyFrom(Stream& source, std::uint64_t count) {
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 20)));
    std::uint64_t done = 0;
    while (done < count) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, buffer.size()));
        const std::size_t got = source.ReadFully(buffer.data(), want);
        // A short last block is still written before the loop stops. With count at 3 MiB and a
        // source of 2.5 MiB, the blocks are 1, 1 and 0.5 MiB and the result is 2.5 MiB.
        const std::size_t put = Write(buffer.data(), got);
        done += put;
        if (got < want || put < got)
            break;
    }
    return done;
}

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, Access access) {
    int flags = O_CLOEXEC;
    switch (access) {
    case Access::CreateNew:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case Access::Read:
        flags |= O_RDONLY;
        break;
    case Access::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    // A new archive may hold private files: only its owner reads it, also when an old file
    // of that name had a wider mode.
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0)
        return nullptr;
    // The mode given to open counts only for a file it creates, so an existing one is narrowed
    // here.
    if (access == Access::CreateNew && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileStream>(new FileStream(fd));
}

std::unique_ptr<FileStream> FileStream::CreateAnonymous(const std::string& folder) {
    // Named with the engine's "FC" prefix, then unlinked at once: it can never be left behind.
    std::string name;
    // The open descriptor keeps the unlinked file alive, and the system frees its space once that
    // is closed.
    std::unique_ptr<FileStream> file = CreateUnique(folder + "/FC", name);
    if (file)
        ::unlink(name.c_str());
    return file;
}

std::unique_ptr<FileStream> FileStream::CreateUnique(const std::string& prefix, std::string& path) {
    return CreateUniqueAt(AT_FDCWD, prefix, path);
}

std::unique_ptr<FileStream> FileStream::CreateUniqueAt(int folder, const std::string& prefix,
                                                       std::string& name) {
    // O_EXCL makes the name safe; the letters only need to differ from what is there.
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        std::uint64_t bits = random();
        // Each step takes one base-62 digit, lowest first: bits of 125 give 1, 2, 0, 0, 0, 0 and
        // so "bcaaaa".
        for (int i = 0; i < 6; ++i, bits /= 62)
            candidate += kLetters[bits % 62];
        if (auto file = CreateNewAt(folder, candidate)) {
            name = candidate;
            return file;
        }
        // Only a name already in use is worth another try; a missing folder or a lack of rights
        // would fail each time. errno still holds the reason for the caller.
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

std::unique_ptr<FileStream> FileStream::CreateNewAt(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<FileStream>(new FileStream(fd));
}

std::unique_ptr<FileStream> FileStream::Duplicate() const {
    // Both descriptors refer to the same open file and share its offset. Reads and writes here go
    // by position_ instead, so the two streams do not move each other.
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<FileStream>(new FileStream(fd));
}

FileStream::~FileStream() {
    ::close(fd_);
}

std::uint64_t FileStream::Size() {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::size_t FileStream::Read(void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer, count, static_cast<off_t>(position_));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both give 0 and leave the position as it was.
        if (n <= 0)
            return 0;
        position_ += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    }
}

std::size_t FileStream::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    // Describes the latest call only, so it must be read before the next Write.
    writeError_ = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd_, p + done, count - done, static_cast<off_t>(position_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            writeError_ = errno;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
        // Advanced with each piece, so after a failure the position is just behind the last byte
        // written.
        position_ += static_cast<std::uint64_t>(n);
    }
    return done;
}

void FileStream::Truncate(std::uint64_t size) {
    // The position is not moved. Unlike a failed Read or Write, a failure here is thrown.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw std::runtime_error(std::string("truncate: ") + std::strerror(errno));
}

void FileStream::Flush() {
    ::fsync(fd_);
}

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
    // The position can lie beyond the end, after Truncate for instance; this test also keeps the
    // subtraction below from wrapping around.
    if (position_ >= data_.size())
        return 0;
    const std::size_t n = std::min<std::uint64_t>(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

std::size_t MemoryStream::Write(const void* buffer, std::size_t count) {
    const std::uint64_t end = position_ + count;
    // Writing beyond the end fills the gap with zeros: 4 bytes at position 12 of a 10-byte stream
    // make it 16 long, with bytes 10 and 11 zero.
    if (end > data_.size())
        data_.resize(static_cast<std::size_t>(end));
    if (count > 0)
        std::memcpy(data_.data() + position_, buffer, count);
    position_ = end;
    return count;
}

void MemoryStream::Truncate(std::uint64_t size) {
    data_.resize(static_cast<std::size_t>(size));
}

SpoolStream::SpoolStream(std::string tempFolder, std::size_t memoryLimit)
    : tempFolder_(TemporaryFolder(tempFolder)), memoryLimit_(memoryLimit) {}

std::size_t SpoolStream::Read(void* buffer, std::size_t count) {
    return Active().Read(buffer, count);
}

std::size_t SpoolStream::Write(const void* buffer, std::size_t count) {
    // The limit applies to where the write would end. With a limit of 100 and the position at 90,
    // 10 bytes stay in memory and 11 cause the move to a file.
    if (!file_ && memory_.Position() + count > memoryLimit_) {
        file_ = FileStream::CreateAnonymous(tempFolder_);
        // Nothing has been moved yet, so the memory contents stay and the next write tries again.
        if (!file_)
            return 0;
        // Copying the contents moves the file's position, so the current one, which may lie in the
        // middle, is saved and set again.
        const std::uint64_t position = memory_.Position();
        file_->Write(memory_.Data().data(), memory_.Data().size());
        file_->Seek(position);
        memory_ = MemoryStream();
    }
    return Active().Write(buffer, count);
}

std::string TemporaryFolder(const std::string& preferred) {
    if (!preferred.empty())
        return preferred;
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return env && *env ? env : "/tmp";
}

} // namespace vst
