#include "ZipDiskFile.h"

#include "ZipPaths.h"
#include "ZipTypes.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace vst {

std::uint32_t DosAttributesOf(const std::string& name, std::uint32_t mode) {
    std::uint32_t dos = S_ISDIR(mode) ? faAttr::Directory : faAttr::Archive;
    if (!(mode & S_IWUSR)) dos |= faAttr::ReadOnly;
    if (!name.empty() && name.front() == '.') dos |= faAttr::Hidden;
    return dos;
}

std::optional<TDiskEntry> StatDiskEntry(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    struct stat st {};
    if (::lstat(trimmed.c_str(), &st) != 0) return std::nullopt;
    TDiskEntry entry;
    entry.Name = ExtractFileName(trimmed);
    entry.IsFolder = S_ISDIR(st.st_mode);
    entry.IsSymlink = S_ISLNK(st.st_mode);
    entry.IsRegular = S_ISREG(st.st_mode);
    entry.Attributes = DosAttributesOf(entry.Name, st.st_mode) |
                       (static_cast<std::uint32_t>(st.st_mode & 0xFFFF) << 16);
    entry.ModTime = st.st_mtime;
    entry.Size = static_cast<std::uint64_t>(st.st_size);
    return entry;
}

std::vector<TDiskEntry> ListFolder(const std::string& folder) {
    std::vector<TDiskEntry> entries;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return entries;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        std::optional<TDiskEntry> entry = StatDiskEntry(JoinPath(folder, name));
        if (!entry || !(entry->IsFolder || entry->IsSymlink || entry->IsRegular)) continue;
        entries.push_back(std::move(*entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const TDiskEntry& a, const TDiskEntry& b) { return a.Name < b.Name; });
    return entries;
}

} // namespace vst
