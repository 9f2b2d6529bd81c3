/*
 * Keeps one folder open as a descriptor and reuses it for as long as the caller asks for the same
 * folder. Both open methods first ask Holds whether the current descriptor still fits, and only
 * otherwise open anew and hand the result to Reset. OpenConfined goes through Walk, which refuses
 * links below the base, while OpenPlain follows links as the disk has them. A failed open throws
 * before Reset, so the folder held until then stays in place.
 */
#include "ZipTargetFolder.h"

#include "ZipDiskFile.h"
#include "ZipException.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace vst {
namespace {

// O_PATH gives a descriptor that serves only as a starting point for the *at calls, so the folder
// need not be readable.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Opens part below folder without following a link; makes it first when create is on.
int openStep(int folder, const std::string& part, const std::string& walked, bool create) {
    int next = ::openat(folder, part.c_str(), kFolderFlags | O_NOFOLLOW);
    if (next < 0 && errno == ENOENT && create && ::mkdirat(folder, part.c_str(), 0777) == 0)
        next = ::openat(folder, part.c_str(), kFolderFlags | O_NOFOLLOW);
    if (next >= 0)
        return next;
    // The open fails for a link and for a plain file alike; only this look at the entry itself
    // tells which error to raise.
    struct stat st {};
    const bool link =
        ::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    throw link ? EZipException(ZipError::SymbolicLinkInPath, walked)
               : EZipException(ZipError::CannotCreateFolder, walked);
}

} // namespace

ZipTargetFolder::~ZipTargetFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool ZipTargetFolder::Holds(const std::string& key, bool followLinks) const {
    // A folder removed, moved or put behind a link since it was opened is opened again:
    // what is written must land where its path says, and the walk must see a new link.
    if (fd_ < 0 || key != key_)
        return false;
    // A trailing slash would make even a link's last component be followed.
    std::string path = path_;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st {};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    // The held descriptor keeps its inode from being reused, so an equal device and inode pair
    // means the same folder.
    return ::fstatat(AT_FDCWD, path.c_str(), &st, flags) == 0 && st.st_dev == device_ &&
           st.st_ino == inode_;
}

// Takes ownership of fd.
void ZipTargetFolder::Reset(int fd, const std::string& key, const std::string& path) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    key_ = key;
    path_ = path;
    removable_.reset();
    struct stat st {};
    ::fstat(fd_, &st);
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

bool ZipTargetFolder::IsOnRemovableDrive() {
    if (!removable_)
        removable_ = vst::IsOnRemovableDrive(path_);
    return *removable_;
}

void ZipTargetFolder::OpenConfined(const std::string& base, const std::string& relative,
                                   bool create) {
    // The first byte keeps these keys apart from OpenPlain's, and the zero byte marks where the
    // base ends: "/a/" with "b/c" must not pass for "/a/b/" with "c", whose b may be a link.
    const std::string key = "\1" + base + '\0' + relative;
    if (Holds(key, false))
        return;
    const int fd = Walk(base, relative, create);
    Reset(fd, key, base + relative);
}

int ZipTargetFolder::Walk(const std::string& base, const std::string& relative, bool create) {
    if (create) {
        std::error_code ec;
        // The error is not looked at, since a base that is still missing fails the open below.
        std::filesystem::create_directories(base, ec);
    }
    int fd = ::open(base.c_str(), kFolderFlags);
    if (fd < 0)
        throw EZipException(ZipError::CannotCreateFolder, base);
    std::string walked = base;
    for (std::size_t pos = 0; pos < relative.size();) {
        std::size_t next = relative.find('/', pos);
        if (next == std::string::npos)
            next = relative.size();
        const std::string part = relative.substr(pos, next - pos);
        // For "a//b" the parts are "a", an empty one that is skipped, and "b"; after the last, pos
        // is past the end and the loop stops.
        pos = next + 1;
        if (part.empty() || part == ".")
            continue;
        walked += part;
        int stepped = -1;
        try {
            stepped = openStep(fd, part, walked, create);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        fd = stepped;
        walked += '/';
    }
    return fd;
}

void ZipTargetFolder::OpenPlain(const std::string& path, bool create, const std::string& shown) {
    const std::string key = "\2" + path;
    if (Holds(key, true))
        return;
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec)
            throw EZipException(ZipError::CannotCreateFolder, path);
    }
    const std::string opened = path.empty() ? "." : path;
    const int fd = ::open(opened.c_str(), kFolderFlags);
    if (fd < 0)
        throw EZipException(ZipError::CannotCreateFile, shown);
    Reset(fd, key, opened);
}

} // namespace vst
