#include "ShellFiles.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vst {
namespace {

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

[[noreturn]] void failCopy(int error) {
    throw FileWriteError(std::strerror(error));
}

// Closes the descriptor when the copy ends, however it ends.
struct Descriptor {
    int Fd;
    ~Descriptor() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

void copyBytes(int from, int to, std::uint64_t total, const CopyProgress& keepGoing) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t copied = 0;
    while (true) {
        if (keepGoing && !keepGoing(copied, total))
            throw FileWriteError("the copy was stopped");
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failCopy(errno);
        if (got == 0)
            return;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                failCopy(errno);
            done += put;
        }
        copied += std::uint64_t(got);
    }
}

// The copy gets the source's modification time, as a shell copy does, and only its owner
// may read it, whatever mode the source has; it is made durable before it replaces anything.
void writeCopy(const std::string& source, Descriptor& copy, const CopyProgress& keepGoing) {
    const Descriptor from{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (from.Fd < 0 || ::fstat(from.Fd, &info) != 0)
        failCopy(errno);
    if (!S_ISREG(info.st_mode))
        failCopy(EISDIR);
    if (::fchmod(copy.Fd, 0600) != 0)
        failCopy(errno);
    copyBytes(from.Fd, copy.Fd, std::uint64_t(info.st_size), keepGoing);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(copy.Fd, times) != 0 || ::fsync(copy.Fd) != 0)
        failCopy(errno);
    const int fd = std::exchange(copy.Fd, -1);
    if (::close(fd) != 0)
        failCopy(errno);
}

// Qt falls back to the home trash, and when it cannot make that folder it moves the file
// into "files/" below the working directory and reports success. So it is made first.
bool ensureHomeTrash() {
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/Trash");
    if (!QFileInfo::exists(trash) && QDir().mkpath(trash))
        QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(trash).isDir();
}

} // namespace

void CopyToFolder(const QString& file, const QString& folder, const CopyProgress& keepGoing) {
    const QFileInfo source(file);
    const std::string target = nativePath(folder + QLatin1Char('/') + source.fileName());
    std::string temp =
        nativePath(folder + QStringLiteral("/.") + source.fileName() + QStringLiteral(".XXXXXX"));
    Descriptor copy{::mkstemp(temp.data())};
    if (copy.Fd < 0)
        failCopy(errno);
    try {
        writeCopy(nativePath(source.absoluteFilePath()), copy, keepGoing);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            failCopy(errno);
    } catch (const FileWriteError&) {
        ::unlink(temp.c_str());
        throw;
    }
}

bool MoveToTrash(const QString& path) {
    return ensureHomeTrash() && QFile::moveToTrash(path);
}

} // namespace vst
