/*
 * Builds a run's catalog from the paths handed to Take, which looks up the base's record, reads
 * the disk and either has the file packed or points at the archive that already has its bytes.
 * Listed paths are remembered as positions in catalog_.Files, not pointers, because that vector
 * grows. Finish moves the catalog out, so it must be the last call.
 */
#include "ChangeScan.h"

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vst {
namespace {

constexpr std::size_t kNotListed = std::size_t(-1);

// Holder stays out of the comparison: a fresh record has none, while the base's may name an older
// archive.
bool sameOnDisk(const CatalogFile& now, const CatalogFile& then) {
    return now.Size == then.Size && now.TimeNs == then.TimeNs && now.Mode == then.Mode &&
           now.Inode == then.Inode && now.LinkTarget == then.LinkTarget;
}

// readlink cuts a long target without an error and adds no terminator, so the buffer has at least
// 256 bytes even when lstat reports size 0, and the returned length ends the string.
std::string linkTarget(const std::string& path, std::size_t size) {
    std::vector<char> buffer(std::max<std::size_t>(size, 255) + 1);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    return length < 0 ? std::string() : std::string(buffer.data(), std::size_t(length));
}

} // namespace

bool DescribeFile(const std::string& diskPath, const std::string& storedName, CatalogFile& file) {
    // With a trailing slash lstat would follow a symbolic link to its folder; "/" itself is kept.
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
    baseListed_.assign(base_->Files.size(), kNotListed);
    catalog_.Files.reserve(base_->Files.size());
}

const CatalogFile* ChangeScan::baseFile(const std::string& storedName) {
    if (!base_)
        return nullptr;
    const auto& files = base_->Files;
    if (nextBase_ < files.size() && files[nextBase_].Path == storedName)
        return &files[nextBase_++];
    if (baseFiles_.empty()) {
        baseFiles_.reserve(files.size());
        for (const CatalogFile& file : files)
            baseFiles_.emplace(file.Path, &file);
    }
    const auto found = baseFiles_.find(storedName);
    if (found == baseFiles_.end())
        return nullptr;
    // Resuming after the match keeps later paths off the map: with base a, b, c, d and b deleted,
    // c is looked up and d matches directly again.
    nextBase_ = std::size_t(found->second - files.data()) + 1;
    return found->second;
}

CatalogFile* ChangeScan::listed(const std::string& storedName, const CatalogFile* then) {
    std::size_t place = kNotListed;
    if (then) {
        place = baseListed_[std::size_t(then - base_->Files.data())];
    } else if (const auto found = newListed_.find(storedName); found != newListed_.end()) {
        place = found->second;
    }
    return place == kNotListed ? nullptr : &catalog_.Files[place];
}

bool ChangeScan::Take(const std::string& diskPath, const std::string& storedName) {
    const CatalogFile* then = baseFile(storedName);
    // Overlapping include entries may take a path twice: it is listed once.
    if (const CatalogFile* file = listed(storedName, then))
        return file->Holder.empty();
    CatalogFile file;
    if (!DescribeFile(diskPath, storedName, file))
        return true;
    if (then)
        baseListed_[std::size_t(then - base_->Files.data())] = catalog_.Files.size();
    else
        newListed_.emplace(storedName, catalog_.Files.size());
    const bool unchanged = then && sameOnDisk(file, *then);
    // Holder names the archive with the bytes directly, never a step between: a record the base
    // packed itself gets the base's name, one it took from full.zip keeps full.zip.
    if (unchanged)
        file.Holder = then->Holder.empty() ? catalog_.Base : then->Holder;
    catalog_.Files.push_back(std::move(file));
    return !unchanged;
}

Catalog ChangeScan::Finish(const std::unordered_set<std::string>& storedNames) {
    // Files with a Holder are not in this archive by design, so only packed ones are checked.
    std::erase_if(catalog_.Files, [&storedNames](const CatalogFile& file) {
        return file.Holder.empty() && !storedNames.contains(file.Path);
    });
    return std::move(catalog_);
}

} // namespace vst
