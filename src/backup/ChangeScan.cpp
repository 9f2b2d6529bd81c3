#include "ChangeScan.h"

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vst {
namespace {

bool sameOnDisk(const CatalogFile& now, const CatalogFile& then) {
    return now.Size == then.Size && now.TimeNs == then.TimeNs && now.Mode == then.Mode &&
           now.Inode == then.Inode && now.LinkTarget == then.LinkTarget;
}

std::string linkTarget(const std::string& path, std::size_t size) {
    std::vector<char> buffer(std::max<std::size_t>(size, 255) + 1);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    return length < 0 ? std::string() : std::string(buffer.data(), std::size_t(length));
}

} // namespace

bool DescribeFile(const std::string& diskPath, const std::string& storedName, CatalogFile& file) {
    std::string path = diskPath;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    file.Path = storedName;
    file.Size = S_ISDIR(info.st_mode) ? 0 : std::uint64_t(info.st_size);
    file.TimeNs = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    file.Mode = info.st_mode;
    file.Inode = info.st_ino;
    file.LinkTarget = S_ISLNK(info.st_mode) ? linkTarget(path, std::size_t(info.st_size)) : "";
    file.Holder.clear();
    return true;
}

ChangeScan::ChangeScan(Catalog start, std::optional<Catalog> base)
    : catalog_(std::move(start)), base_(std::move(base)) {
    catalog_.Files.clear();
    if (!base_)
        return;
    baseFiles_.reserve(base_->Files.size());
    for (const CatalogFile& file : base_->Files)
        baseFiles_.emplace(file.Path, &file);
}

bool ChangeScan::Take(const std::string& diskPath, const std::string& storedName) {
    // Overlapping include entries may take a path twice: it is listed once.
    if (const auto listed = listed_.find(storedName); listed != listed_.end())
        return catalog_.Files[listed->second].Holder.empty();
    CatalogFile file;
    if (!DescribeFile(diskPath, storedName, file))
        return true;
    listed_.emplace(storedName, catalog_.Files.size());
    const auto then = baseFiles_.find(storedName);
    const bool unchanged = then != baseFiles_.end() && sameOnDisk(file, *then->second);
    if (unchanged)
        file.Holder = then->second->Holder.empty() ? catalog_.Base : then->second->Holder;
    catalog_.Files.push_back(std::move(file));
    return !unchanged;
}

Catalog ChangeScan::Finish(const std::unordered_set<std::string>& storedNames) {
    std::erase_if(catalog_.Files, [&storedNames](const CatalogFile& file) {
        return file.Holder.empty() && !storedNames.contains(file.Path);
    });
    return std::move(catalog_);
}

} // namespace vst
