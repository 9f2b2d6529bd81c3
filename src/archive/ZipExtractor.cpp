#include "ZipExtractor.h"

#include "ZipArchiver.h"
#include "ZipContext.h"
#include "ZipDiskFile.h"
#include "ZipPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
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

std::time_t entryTime(const TDirItem& item) {
    return item.ModificationTime().tv_sec;
}

bool isBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

} // namespace

const std::string& ZipExtractor::Base() const {
    if (base_.empty() || baseDir_ != context_.Archiver.BaseDir) {
        baseDir_ = context_.Archiver.BaseDir;
        base_ = baseFolderOf(baseDir_);
    }
    return base_;
}

std::string ZipExtractor::TargetOf(const std::string& name) const {
    if (hasParentComponent(name))
        throw EZipException(ZipError::DotDotInName, name);
    const std::string path = IsAbsolutePath(name) ? name : JoinPath(Base(), name);
    return NormalizePath(path);
}

void ZipExtractor::CheckPath(const std::string& path) const {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        if (links_.count(path.substr(0, slash)))
            throw EZipException(ZipError::CannotCreateFile, path);
}

bool ZipExtractor::PassOver(const TDirItem& item, const std::string& name, const struct stat& st,
                            std::string& target) {
    if (!context_.Archiver.Options.ReplaceReadOnly && S_ISREG(st.st_mode) &&
        !(st.st_mode & S_IWUSR))
        return true;
    switch (context_.Archiver.Options.OverwriteMode) {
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
        if (context_.Archiver.OnConfirmOverwrite)
            context_.Archiver.OnConfirmOverwrite(context_.Archiver, name, dest, confirm);
        if (confirm && dest != target) {
            target = TargetOf(dest);
            CheckPath(target);
            folder_.OpenPlain(ExtractFilePath(target), false, target);
        }
        return !confirm;
    }
    }
    return false;
}

std::uint32_t ZipExtractor::ModeOf(const TDirItem& item, std::uint32_t attributes) const {
    if (!context_.Archiver.Options.SetAttributes)
        return DefaultFileMode();
    const std::uint32_t unixMode = attributes >> 16;
    // Set-user-ID, set-group-ID and sticky bits are not restored, as unzip does by default.
    if ((item.Record.VersionMadeBy >> 8) == kHostUnix && unixMode != 0)
        return unixMode & 0777;
    return attributes & faAttr::ReadOnly ? DefaultFileMode() & ~0222u : DefaultFileMode();
}

ZipEntryReader::Result ZipExtractor::WriteFile(const TDirItem& item, FileStream& out,
                                               const ZipEntryReader::Progress& progress) {
    const ZipEntryReader::Result result = decode_(item, out, progress);
    if (context_.Archiver.Options.FlushBuffers && folder_.IsOnRemovableDrive())
        out.Flush();
    const timespec times[2] = {{0, UTIME_OMIT}, item.ModificationTime()};
    ::futimens(out.Descriptor(), times);
    return result;
}

ZipEntryReader::Result ZipExtractor::WriteLink(const TDirItem& item, const std::string& temp) {
    if (item.UnpackedSize() >= PATH_MAX)
        throw EZipException(ZipError::LinkTargetTooLong, item.StoredName,
                            std::to_string(item.UnpackedSize()));
    MemoryStream text;
    const ZipEntryReader::Result result = decode_(item, text, nullptr);
    if (result != ZipEntryReader::Result::Verified && result != ZipEntryReader::Result::Kept)
        return result;
    const std::string linkTarget(text.Data().begin(), text.Data().end());
    // The unique name was taken by a file; the link takes its place under that name.
    const int folder = folder_.Descriptor();
    ::unlinkat(folder, temp.c_str(), 0);
    if (::symlinkat(linkTarget.c_str(), folder, temp.c_str()) != 0)
        throw EZipException(ZipError::CannotCreateFile, folder_.Path() + temp);
    const timespec times[2] = {{0, UTIME_OMIT}, item.ModificationTime()};
    ::utimensat(folder, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return result;
}

void ZipExtractor::OpenFolder(const std::string& shown) {
    // Into a chosen folder nothing is written through a link below it; a restore in place
    // (no base folder, or "/") puts files back where they were, as the paths on disk say.
    const std::string folder = ExtractFilePath(shown);
    if (!context_.Archiver.BaseDir.empty() && Base() != "/" && isBelow(shown, Base()))
        folder_.OpenConfined(Base(), folder.substr(std::min(folder.size(), Base().size())),
                             context_.Archiver.Options.CreateDirs);
    else
        folder_.OpenPlain(folder, context_.Archiver.Options.CreateDirs, shown);
}

bool ZipExtractor::Extract(const TDirItem& item, const ZipEntryReader::Progress& progress) {
    std::string name = item.StoredName;
    name.erase(0, std::min(name.size(), name.find_first_not_of('/')));
    std::uint32_t attributes = item.Record.ExternalAttributes;
    if (context_.Archiver.OnExtractFile)
        context_.Archiver.OnExtractFile(context_.Archiver, name, attributes, item.Comment);
    if (!context_.Archiver.Options.CreateDirs)
        name = ExtractFileName(name);
    if (item.IsFolder() && !context_.Archiver.Options.CreateDirs)
        return true;
    // A folder known only by its attributes still names the folder itself, not its parent.
    if (item.IsFolder() && (name.empty() || name.back() != '/'))
        name += '/';
    const std::string shown = TargetOf(name);
    CheckPath(shown);
    OpenFolder(shown);
    if (item.IsFolder()) {
        // Its files change its time as they come: it is set once they are all there. A
        // folder entry with only the DOS time holds the time of the backup, not its own.
        if (const std::optional<timespec> exact = ExtraModTime(item.ExtraBlocks))
            folderTimes_.emplace_back(shown.substr(0, shown.size() - 1), *exact);
        return true;
    }
    std::string target = shown;
    struct stat st {};
    const bool exists = ::fstatat(folder_.Descriptor(), ExtractFileName(target).c_str(), &st,
                                  AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && PassOver(item, name, st, target))
        return true;

    const int folder = folder_.Descriptor();
    const std::string final = ExtractFileName(target);
    // A new name is written in place; a file there (or one made meanwhile) gets a successor
    // under a temporary name. A link always does: it takes the temporary file's place.
    std::string temp;
    auto out = exists || item.IsSymlink() ? nullptr : FileStream::CreateNewAt(folder, final);
    if (!out)
        out = FileStream::CreateUniqueAt(folder, ".vst-", temp);
    if (!out)
        throw EZipException(ZipError::CannotCreateFile, shown);
    const std::string& file = temp.empty() ? final : temp;
    ZipEntryReader::Result result;
    try {
        result = item.IsSymlink() ? WriteLink(item, temp) : WriteFile(item, *out, progress);
        if (!item.IsSymlink() && result != ZipEntryReader::Result::Skipped &&
            result != ZipEntryReader::Result::Cancelled)
            ::fchmod(out->Descriptor(), ModeOf(item, attributes));
        out.reset();
    } catch (...) {
        ::unlinkat(folder, file.c_str(), 0);
        throw;
    }
    if (result == ZipEntryReader::Result::Skipped || result == ZipEntryReader::Result::Cancelled) {
        ::unlinkat(folder, file.c_str(), 0);
        return result != ZipEntryReader::Result::Cancelled;
    }
    if (!temp.empty() && ::renameat(folder, temp.c_str(), folder, final.c_str()) != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        throw EZipException(ZipError::CannotCreateFile, shown);
    }
    if (item.IsSymlink())
        links_.insert(shown);
    return true;
}

void ZipExtractor::SetFolderTimes() {
    for (const auto& [path, time] : folderTimes_) {
        try {
            OpenFolder(path);
        } catch (const EZipException&) {
            // The folder was replaced by a link or taken away since its entry: there is
            // nothing of ours left to give the time to.
            continue;
        }
        const timespec times[2] = {{0, UTIME_OMIT}, time};
        ::utimensat(folder_.Descriptor(), ExtractFileName(path).c_str(), times,
                    AT_SYMLINK_NOFOLLOW);
    }
    folderTimes_.clear();
}

} // namespace vst
