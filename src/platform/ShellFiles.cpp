#include "ShellFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vst {
namespace {

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Gives the copy the source's modification time, as a shell copy does, and makes it
// durable before it replaces anything.
bool finishCopy(const std::string& source, const std::string& copy) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) return false;
    const int fd = ::open(copy.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    const bool ok = ::futimens(fd, times) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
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

bool CopyToFolder(const QString& file, const QString& folder) {
    const QFileInfo source(file);
    if (!source.isFile() || !QFileInfo(folder).isDir()) return false;
    const std::string from = nativePath(source.absoluteFilePath());
    const std::string target = nativePath(folder + QLatin1Char('/') + source.fileName());
    std::string temp =
        nativePath(folder + QStringLiteral("/.") + source.fileName() + QStringLiteral(".XXXXXX"));

    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::close(fd);
    std::error_code error;
    std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing,
                               error);
    const bool ok =
        !error && finishCopy(from, temp) && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool MoveToTrash(const QString& path) { return ensureHomeTrash() && QFile::moveToTrash(path); }

} // namespace vst
