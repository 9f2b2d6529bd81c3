#include "ZipExtractor.h"

#include "ZipArchiver.h"
#include "ZipDiskFile.h"
#include "ZipPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vst {
namespace {

bool hasParentComponent(const std::string& name) {
    std::size_t pos = 0;
    while (pos <= name.size()) {
        std::size_t next = name.find('/', pos);
        if (next == std::string::npos)
            next = name.size();
        if (name.compare(pos, next - pos, "..") == 0 && next - pos == 2)
            return true;
        pos = next + 1;
    }
    return false;
}

std::string baseFolderOf(const std::string& baseDir) {
    if (baseDir.empty())
        return "/";
    std::error_code ec;
    return ExpandPath(baseDir + "/", std::filesystem::current_path(ec).string());
}

void setModTime(const std::string& path, std::time_t moment) {
    const timespec times[2] = {{0, UTIME_NOW}, {moment, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::time_t entryTime(const TDirItem& item) {
    return FromDosDateTime({item.Record.ModTime, item.Record.ModDate});
}

// Walks from base down the folders of relative, one component at a time, never following
// a link (whoever made it), making missing folders when create is on. Returns the last
// folder opened as a path: its descriptor's entry in /proc, which nothing can redirect.
class ConfinedFolder {
public:
    ConfinedFolder(const std::string& base, const std::string& relative, bool create) {
        if (create) {
            std::error_code ec;
            std::filesystem::create_directories(base, ec);
        }
        fd_ = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            throw EZipException(20, base);
        std::string walked = base;
        for (std::size_t pos = 0; pos < relative.size();) {
            std::size_t next = relative.find('/', pos);
            if (next == std::string::npos)
                next = relative.size();
            const std::string part = relative.substr(pos, next - pos);
            pos = next + 1;
            if (part.empty() || part == ".")
                continue;
            walked += part;
            step(part, walked, create);
            walked += '/';
        }
    }
    ~ConfinedFolder() { ::close(fd_); }
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_) + "/"; }

private:
    void step(const std::string& part, const std::string& walked, bool create) {
        const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(fd_, part.c_str(), flags);
        if (next < 0 && errno == ENOENT && create && ::mkdirat(fd_, part.c_str(), 0777) == 0)
            next = ::openat(fd_, part.c_str(), flags);
        if (next < 0) {
            struct stat st {};
            const bool link =
                ::fstatat(fd_, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            throw link ? EZipException(66, walked) : EZipException(20, walked);
        }
        ::close(fd_);
        fd_ = next;
    }

    int fd_ = -1;
};

bool isBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

} // namespace

std::string TZipExtractor::targetOf(const std::string& name) const {
    if (hasParentComponent(name))
        throw EZipException(19, name);
    const std::string base = baseFolderOf(owner_.BaseDir);
    const std::string path = IsAbsolutePath(name) ? name : JoinPath(base, name);
    return NormalizePath(path);
}

void TZipExtractor::checkPath(const std::string& path) const {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        if (links_.count(path.substr(0, slash)))
            throw EZipException(19, path);
}

bool TZipExtractor::passOver(const TDirItem& item, const std::string& name, std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0)
        return false;
    if (!owner_.Options.ReplaceReadOnly && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        return true;
    switch (owner_.Options.OverwriteMode) {
    case omAlways:
        return false;
    case omNever:
        return true;
    case omIfNewer:
        return entryTime(item) <= st.st_mtime;
    case omIfOlder:
        return entryTime(item) >= st.st_mtime;
    case omPrompt: {
        bool confirm = true;
        std::string dest = target;
        if (owner_.OnConfirmOverwrite)
            owner_.OnConfirmOverwrite(owner_, name, dest, confirm);
        if (confirm && dest != target) {
            target = targetOf(dest);
            checkPath(target);
        }
        return !confirm;
    }
    }
    return false;
}

std::uint32_t TZipExtractor::modeOf(const TDirItem& item, std::uint32_t attributes) const {
    if (!owner_.Options.SetAttributes)
        return DefaultFileMode();
    const std::uint32_t unixMode = attributes >> 16;
    // Set-user-ID, set-group-ID and sticky bits are not restored, as unzip does by default.
    if ((item.Record.VersionMadeBy >> 8) == kHostUnix && unixMode != 0)
        return unixMode & 0777;
    return attributes & faAttr::ReadOnly ? DefaultFileMode() & ~0222u : DefaultFileMode();
}

TZipEntryReader::Result TZipExtractor::writeFile(const TDirItem& item, const std::string& temp,
                                                 const TZipEntryReader::Progress& progress) {
    auto out = TFileStream::Open(temp, TFileStream::Access::ReadWrite);
    if (!out)
        throw EZipException(19, temp);
    const TZipEntryReader::Result result = decode_(item, *out, progress);
    if (owner_.Options.FlushBuffers && IsOnRemovableDrive(temp))
        out->Flush();
    return result;
}

TZipEntryReader::Result TZipExtractor::writeLink(const TDirItem& item, std::string& temp) {
    if (item.UnpackedSize() >= PATH_MAX)
        throw EZipException(8);
    TMemoryStream text;
    const TZipEntryReader::Result result = decode_(item, text, nullptr);
    if (result != TZipEntryReader::Result::Verified && result != TZipEntryReader::Result::Kept)
        return result;
    const std::string linkTarget(text.Data().begin(), text.Data().end());
    // The unique name was taken by a file; the link takes its place under that name.
    ::unlink(temp.c_str());
    if (::symlink(linkTarget.c_str(), temp.c_str()) != 0)
        throw EZipException(19, temp);
    return result;
}

bool TZipExtractor::Extract(const TDirItem& item, const TZipEntryReader::Progress& progress) {
    std::string name = item.StoredName;
    name.erase(0, std::min(name.size(), name.find_first_not_of('/')));
    std::uint32_t attributes = item.Record.ExternalAttributes;
    if (owner_.OnExtractFile)
        owner_.OnExtractFile(owner_, name, attributes, item.Comment);
    if (!owner_.Options.CreateDirs)
        name = ExtractFileName(name);
    const std::string shown = targetOf(name);
    checkPath(shown);

    // Into a chosen folder nothing is written through a link below it; a restore in place
    // (no base folder, or "/") puts files back where they were, as the paths on disk say.
    std::optional<ConfinedFolder> confined;
    const std::string base = baseFolderOf(owner_.BaseDir);
    std::string target = shown;
    if (!owner_.BaseDir.empty() && base != "/" && isBelow(shown, base)) {
        const std::string folder = ExtractFilePath(shown);
        confined.emplace(base, folder.substr(std::min(folder.size(), base.size())),
                         owner_.Options.CreateDirs);
        if (item.IsFolder())
            return true;
        target = confined->Path() + ExtractFileName(shown);
    } else if (owner_.Options.CreateDirs) {
        const std::string folder = ExtractFilePath(shown);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            throw EZipException(20, folder);
    }
    if (item.IsFolder())
        return true;
    if (passOver(item, name, target))
        return true;

    std::string temp;
    if (!TFileStream::CreateUnique(ExtractFilePath(target) + ".vst-", temp))
        throw EZipException(19, shown);
    TZipEntryReader::Result result;
    try {
        result = item.IsSymlink() ? writeLink(item, temp) : writeFile(item, temp, progress);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    setModTime(temp, entryTime(item));
    if (result == TZipEntryReader::Result::Skipped ||
        result == TZipEntryReader::Result::Cancelled) {
        ::unlink(temp.c_str());
        return result != TZipEntryReader::Result::Cancelled;
    }
    if (!item.IsSymlink())
        ::chmod(temp.c_str(), modeOf(item, attributes));
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw EZipException(19, shown);
    }
    if (item.IsSymlink())
        links_.insert(shown);
    return true;
}

} // namespace vst
