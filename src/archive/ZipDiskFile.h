#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace vst {

// What the file system says about one path, in the engine's terms: the attribute word
// holds the DOS bits in its low 16 bits and the UNIX mode in its high 16 bits.
struct DiskEntry {
    std::string Name; // last component (set by ListFolder)
    bool IsFolder = false;
    bool IsSymlink = false;
    bool IsRegular = false;
    std::uint32_t Attributes = 0;
    std::time_t ModTime = 0;
    std::uint64_t Size = 0;
    long ModTimeNs = 0; // the nanoseconds of ModTime
};

// The DOS bits Linux can express: folder, read-only when the owner cannot write, hidden
// for dot names, archive for everything that is not a folder.
std::uint32_t DosAttributesOf(const std::string& name, std::uint32_t mode);

// lstat of a path: links are reported as links, never followed.
std::optional<DiskEntry> StatDiskEntry(const std::string& path);

// The entries of a folder, "." and ".." left out, sorted by name so that archives come
// out the same on every run. Sockets, pipes and devices are not listed: they have no
// content to store and reading a pipe could block for ever.
std::vector<DiskEntry> ListFolder(const std::string& folder);
// The same, or nullopt with errno set when the folder cannot be listed.
std::optional<std::vector<DiskEntry>> TryListFolder(const std::string& folder);

// Whether a path lies on a removable block device (its sysfs "removable" flag).
bool IsOnRemovableDrive(const std::string& path);

// The mode a new file gets from the process's umask (0666 less the umask).
std::uint32_t DefaultFileMode();

// Puts source in the place of target: a rename, or across file systems a copy beside
// target renamed over it. Target keeps its mode; it is never missing or partial.
bool ReplaceFileWith(const std::string& target, const std::string& source);

} // namespace vst
