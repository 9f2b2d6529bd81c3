#include "FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vst {

FileLock::~FileLock() {
    if (fd_ < 0)
        return;
    // Removed while still held, so nobody can take a lock on a file that is going away
    // unnoticed: TryLock checks that the locked file is still the one at the path.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}

FileLock::State FileLock::fail(const char* what) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    problem_ =
        QStringLiteral("cannot %1 the lock file %2: %3").arg(QLatin1String(what), path_, reason);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    return State::Failed;
}

FileLock::State FileLock::TryLock() {
    const QByteArray path = QFile::encodeName(path_);
    for (;;) {
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return fail("create");
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                return fail("lock");
            ::close(fd_);
            fd_ = -1;
            return State::HeldElsewhere;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd_, &held) != 0)
            return fail("check");
        if (::stat(path.constData(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            return State::Locked;
        // The previous holder removed the file between our open and our lock: try again.
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace vst
