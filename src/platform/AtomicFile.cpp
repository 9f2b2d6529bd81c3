/*
 * Replaces a file by way of a temporary neighbour. The content is written and flushed there before
 * the rename, so the target's name never points to half-written data, and the folder is synced
 * last so that the rename itself lasts.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vst {
namespace {

// Takes its reason from errno, so a call made in between can change the message.
[[noreturn]] void fail(const std::filesystem::path& file, const char* what) {
    throw FileWriteError("cannot " + std::string(what) + " " + file.string() + ": " +
                         std::strerror(errno));
}

void writeAll(int fd, std::string_view content, const std::filesystem::path& file) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(file, "write");
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Errors are ignored, since the new file is already in place. A bare file name has an empty
// folder, which means the current one.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void WriteFileAtomically(const std::filesystem::path& file, std::string_view content) {
    // In the same folder because rename can't cross file systems; mkstemp fills in the X's.
    std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(file, "create a temporary file for");
    try {
        struct stat existing {};
        // Needed because mkstemp creates the file for its owner only. The mask drops the file type
        // bits.
        const mode_t mode =
            ::stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
        ::fchmod(fd, mode);
        writeAll(fd, content, file);
        if (::fsync(fd) != 0)
            fail(file, "flush");
        if (::close(fd) != 0) {
            ::unlink(temp.c_str());
            fail(file, "close");
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        // The unlink may overwrite errno before the message is built.
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        fail(file, "replace");
    }
    syncFolder(file.parent_path());
}

} // namespace vst
