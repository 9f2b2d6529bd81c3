/*
 * Makes writes fail on purpose through two scope guards, one for a folder and one for file size;
 * the destructors undo what the constructors set up.
 */
#include "FaultInjection.h"

#include "Process.h"

#include <QFile>

#include <unistd.h>

namespace vst::test {

ReadOnlyFolder::ReadOnlyFolder(const QString& folder) : folder_(folder) {
    const std::string path = folder.toStdString();
    if (::geteuid() != 0) {
        active_ =
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        return;
    }
    // The folder must first be a mount of its own, so that the remount can make it read-only
    // without touching the file system around it. If the remount fails, mounted_ still has the
    // destructor unmount it.
    mounted_ = runProcess("mount", {"--bind", path, path}).exitCode == 0;
    active_ = mounted_ && runProcess("mount", {"-o", "remount,ro,bind", path}).exitCode == 0;
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (mounted_) {
        runProcess("umount", {folder_.toStdString()});
    } else if (active_) {
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // The default action of SIGXFSZ ends the process, so it is ignored before the limit drops and
    // restored after the limit is back.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit small = previous_;
    // The hard limit stays, so the soft one can be raised again without privileges.
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

} // namespace vst::test
