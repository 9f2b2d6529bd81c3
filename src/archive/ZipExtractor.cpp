#include "ZipExtractor.h"

#include "ZipArchiver.h"
#include "ZipDiskFile.h"
#include "ZipPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace vst {
namespace {

bool hasParentComponent(const std::string& name) {
    std::size_t pos = 0;
    while (pos <= name.size()) {
        std::size_t next = name.find('/', pos);
        if (next == std::string::npos) next = name.size();
        if (name.compare(pos, next - pos, "..") == 0 && next - pos == 2) return true;
        pos = next + 1;
    }
    return false;
}

std::string baseFolderOf(const std::string& baseDir) {
    if (baseDir.empty()) return "/";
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

} // namespace

std::string TZipExtractor::targetOf(const std::string& name) const {
    if (hasParentComponent(name)) throw EZipException(19, name);
    const std::string base = baseFolderOf(owner_.BaseDir);
    const std::string path = IsAbsolutePath(name) ? name : JoinPath(base, name);
    return NormalizePath(path);
}

void TZipExtractor::checkPath(const std::string& path) const {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (links_.count(path.substr(0, slash))) throw EZipException(19, path);
}

bool TZipExtractor::passOver(const TDirItem& item, const std::string& name, std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return false;
    if (!owner_.Options.ReplaceReadOnly && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return true;
    switch (owner_.Options.OverwriteMode) {
    case omAlways: return false;
    case omNever: return true;
    case omIfNewer: return entryTime(item) <= st.st_mtime;
    case omIfOlder: return entryTime(item) >= st.st_mtime;
    case omPrompt: {
        bool confirm = true;
        std::string dest = target;
        if (owner_.OnConfirmOverwrite) owner_.OnConfirmOverwrite(owner_, name, dest, confirm);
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
    if (!owner_.Options.SetAttributes) return DefaultFileMode();
    const std::uint32_t unixMode = attributes >> 16;
    // Set-user-ID, set-group-ID and sticky bits are not restored, as unzip does by default.
    if ((item.Record.VersionMadeBy >> 8) == kHostUnix && unixMode != 0) return unixMode & 0777;
    return attributes & faAttr::ReadOnly ? DefaultFileMode() & ~0222u : DefaultFileMode();
}

TZipEntryReader::Result TZipExtractor::writeFile(const TDirItem& item, const std::string& temp,
                                                 const TZipEntryReader::Progress& progress) {
    auto out = TFileStream::Open(temp, TFileStream::Access::ReadWrite);
    if (!out) throw EZipException(19, temp);
    const TZipEntryReader::Result result = reader_.Read(item, *out, progress, true);
    if (owner_.Options.FlushBuffers && IsOnRemovableDrive(temp)) out->Flush();
    return result;
}

TZipEntryReader::Result TZipExtractor::writeLink(const TDirItem& item, std::string& temp) {
    if (item.UnpackedSize() >= PATH_MAX) throw EZipException(8);
    TMemoryStream text;
    const TZipEntryReader::Result result = reader_.Read(item, text, nullptr, true);
    if (result != TZipEntryReader::Result::Verified && result != TZipEntryReader::Result::Kept) return result;
    const std::string linkTarget(text.Data().begin(), text.Data().end());
    // The unique name was taken by a file; the link takes its place under that name.
    ::unlink(temp.c_str());
    if (::symlink(linkTarget.c_str(), temp.c_str()) != 0) throw EZipException(19, temp);
    return result;
}

bool TZipExtractor::Extract(const TDirItem& item, const TZipEntryReader::Progress& progress) {
    std::string name = item.StoredName;
    name.erase(0, std::min(name.size(), name.find_first_not_of('/')));
    std::uint32_t attributes = item.Record.ExternalAttributes;
    if (owner_.OnExtractFile) owner_.OnExtractFile(owner_, name, attributes, item.Comment);
    if (!owner_.Options.CreateDirs) name = ExtractFileName(name);
    std::string target = targetOf(name);
    checkPath(target);

    if (owner_.Options.CreateDirs) {
        const std::string folder = ExtractFilePath(target);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw EZipException(20, folder);
    }
    if (item.IsFolder()) return true;
    if (passOver(item, name, target)) return true;

    std::string temp;
    if (!TFileStream::CreateUnique(ExtractFilePath(target) + ".vst-", temp)) throw EZipException(19, target);
    TZipEntryReader::Result result;
    try {
        result = item.IsSymlink() ? writeLink(item, temp) : writeFile(item, temp, progress);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    setModTime(temp, entryTime(item));
    if (result == TZipEntryReader::Result::Skipped || result == TZipEntryReader::Result::Cancelled) {
        ::unlink(temp.c_str());
        return result != TZipEntryReader::Result::Cancelled;
    }
    if (!item.IsSymlink()) ::chmod(temp.c_str(), modeOf(item, attributes));
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw EZipException(19, target);
    }
    if (item.IsSymlink()) links_.insert(target);
    return true;
}

} // namespace vst
