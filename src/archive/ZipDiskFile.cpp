/*
 * Gathers what the engine needs from the Linux file system: the attributes and times of a path or
 * of a folder's entries, whether a path is on a removable disk, the mode for new files, and the
 * swap of a finished file into place. StatDiskEntry and TryListFolder both hand their stat result
 * to diskEntryOf, so the attribute word is built the same way for either. Removable flags and the
 * default mode are found once and kept for the life of the process.
 */
#include "ZipDiskFile.h"

#include "ZipPaths.h"
#include "ZipTypes.h"

#include "ZipStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vst {

std::uint32_t DosAttributesOf(const std::string& name, std::uint32_t mode) {
    std::uint32_t dos = S_ISDIR(mode) ? faAttr::Directory : faAttr::Archive;
    // Just the owner's write bit counts: mode 0464 is read-only here, though its group may write.
    if (!(mode & S_IWUSR))
        dos |= faAttr::ReadOnly;
    if (!name.empty() && name.front() == '.')
        dos |= faAttr::Hidden;
    return dos;
}

namespace {

DiskEntry diskEntryOf(std::string name, const struct stat& st) {
    DiskEntry entry;
    entry.Name = std::move(name);
    entry.IsFolder = S_ISDIR(st.st_mode);
    entry.IsSymlink = S_ISLNK(st.st_mode);
    entry.IsRegular = S_ISREG(st.st_mode);
    // The UNIX mode, file type included, goes above the DOS bits: a regular file of mode 0100644
    // puts 0x81A4 in the high half.
    entry.Attributes = DosAttributesOf(entry.Name, st.st_mode) |
                       (static_cast<std::uint32_t>(st.st_mode & 0xFFFF) << 16);
    entry.ModTime = st.st_mtim.tv_sec;
    entry.ModTimeNs = st.st_mtim.tv_nsec;
    entry.Size = static_cast<std::uint64_t>(st.st_size);
    return entry;
}

} // namespace

std::optional<DiskEntry> StatDiskEntry(const std::string& path) {
    std::string trimmed = path;
    // With a slash behind it, lstat would follow a link to its folder, and no last component would
    // be left for the name. The size test keeps "/" itself.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    struct stat st {};
    if (::lstat(trimmed.c_str(), &st) != 0)
        return std::nullopt;
    return diskEntryOf(ExtractFileName(trimmed), st);
}

// A folder that cannot be read looks empty here; callers that must tell the two apart use
// TryListFolder.
std::vector<DiskEntry> ListFolder(const std::string& folder) {
    return TryListFolder(folder).value_or(std::vector<DiskEntry>{});
}

std::optional<std::vector<DiskEntry>> TryListFolder(const std::string& folder) {
    std::vector<DiskEntry> entries;
    // An empty name stands for the current folder, since opendir fails on an empty path.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::nullopt;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        // Looked up in the open folder: no walk of the whole path for every name.
        struct stat st {};
        // An entry deleted since readdir named it is left out and does not fail the whole listing.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode) || S_ISREG(st.st_mode))
            entries.push_back(diskEntryOf(name, st));
    }
    ::closedir(dir);
    // Names compare byte by byte, whatever the locale: "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const DiskEntry& a, const DiskEntry& b) { return a.Name < b.Name; });
    return entries;
}

namespace {

// A file that is missing or holds no number counts as false.
bool sysfsFlag(const std::string& file) {
    std::ifstream in(file);
    int value = 0;
    return in >> value && value == 1;
}

bool deviceIsRemovable(dev_t device) {
    char base[64];
    // For device 8:1 the path is a link to the partition's own folder in sysfs. The system
    // resolves that link before the "..", which therefore leads to the disk.
    std::snprintf(base, sizeof base, "/sys/dev/block/%u:%u/", major(device), minor(device));
    // A partition's flag lives with the disk it belongs to.
    return sysfsFlag(std::string(base) + "removable") ||
           sysfsFlag(std::string(base) + "../removable");
}

} // namespace

bool IsOnRemovableDrive(const std::string& path) {
    static std::mutex lock;
    static std::map<dev_t, bool> known;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // The lock covers the lookup and the sysfs reads, so threads asking about the same device read
    // its flag once. The stat above needs no shared state and stays outside.
    const std::lock_guard<std::mutex> guard(lock);
    const auto it = known.find(st.st_dev);
    if (it != known.end())
        return it->second;
    return known[st.st_dev] = deviceIsRemovable(st.st_dev);
}

// The mode is worked out on the first call; a later change of the umask is not seen.
std::uint32_t DefaultFileMode() {
    // /proc tells the umask without changing it, which umask() cannot do thread-safely.
    static const std::uint32_t mode = [] {
        std::ifstream in("/proc/self/status");
        std::string key;
        while (in >> key) {
            if (key == "Umask:") {
                std::string value;
                in >> value;
                // The umask is written in octal, hence base 8: 0022 gives 0644, 0077 gives 0600.
                return 0666u & ~static_cast<std::uint32_t>(std::stoul(value, nullptr, 8));
            }
        }
        return 0644u;
    }();
    return mode;
}

bool ReplaceFileWith(const std::string& target, const std::string& source) {
    struct stat st {};
    // The mode is set before the rename, so target does not appear with source's mode even
    // briefly. With no target yet, source keeps its own.
    if (::stat(target.c_str(), &st) == 0)
        ::chmod(source.c_str(), st.st_mode & 07777);
    if (::rename(source.c_str(), target.c_str()) == 0)
        return true;
    // Copying helps only when the two paths are on different file systems; after any other error
    // source stays where it is.
    if (errno != EXDEV)
        return false;
    std::string copyPath;
    // The copy is made in target's folder so that the final rename stays within one file system,
    // where it replaces target in one step.
    auto copy = FileStream::CreateUnique(ExtractFilePath(target) + ".FC", copyPath);
    auto from = FileStream::Open(source, FileStream::Access::Read);
    if (!copy || !from)
        return false;
    const std::uint64_t size = from->Size();
    const bool copied = copy->CopyFrom(*from, size) == size;
    copy->Flush();
    copy.reset();
    // Source already carries the mode of an existing target from the chmod above, so the copy
    // takes it from there.
    if (copied && ::stat(source.c_str(), &st) == 0)
        ::chmod(copyPath.c_str(), st.st_mode & 07777);
    // On failure the copy is removed, and both target and source remain.
    if (!copied || ::rename(copyPath.c_str(), target.c_str()) != 0) {
        ::unlink(copyPath.c_str());
        return false;
    }
    ::unlink(source.c_str());
    return true;
}

} // namespace vst
