/*
 * Walks the disk for each file mask and makes an archive entry for every path that is selected,
 * not excluded and not declined by the confirm callback. Walk resolves a mask against a folder,
 * lists the parent, takes the matching files and then descends into subfolders, calling itself
 * with the mask adapted to the new level. Files and folders both go through Take, which counts the
 * match, tests the exclusions and asks for confirmation. The counts of matches and problems belong
 * to one mask at a time, so Run resets them before each walk.
 */
#include "ZipSelection.h"

#include "FileMask.h"
#include "ZipArchiver.h"
#include "ZipContext.h"
#include "ZipPaths.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace vst {
namespace {

// Exclusion masks match folders without regard to case, as all masks do.
bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
    // Only A to Z are folded; all other bytes, those of UTF-8 letters included, must be equal.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           sameTextIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool hasSeparator(std::string_view mask) {
    return mask.find('/') != std::string_view::npos;
}

std::string withTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

} // namespace

ZipSelection::ZipSelection(ZipContext& context)
    : context_(context), base_(ResolveBaseFolder(context.Archiver.BaseDir)) {
    std::error_code ec;
    // A relative archive name is taken from the current directory, not from base_. The full path
    // is needed because IsExcluded compares it with the full paths of the walk.
    archivePath_ =
        ExpandPath(context.Archiver.FileName, std::filesystem::current_path(ec).string());
}

void ZipSelection::Run() {
    for (const std::string& mask : context_.Archiver.FileMasks) {
        matched_ = 0;
        problems_ = 0;
        Walk(base_, mask, context_.Archiver.Options.Recurse);
        // A typo or an unmounted drive must not pass as a backup of nothing.
        if (matched_ == 0 && problems_ == 0)
            Report(ZipSelectionProblem::NothingMatched, mask, 0);
    }
}

std::vector<DiskEntry> ZipSelection::List(const std::string& folder) {
    std::optional<std::vector<DiskEntry>> entries = TryListFolder(folder);
    if (entries)
        return std::move(*entries);
    // A folder that is not there selects nothing, which the mask's own check reports.
    if (errno == ENOENT)
        return {};
    // Saved before the string work below, which may change errno.
    const int error = errno;
    std::string shown = folder;
    // The size test keeps the root folder as "/".
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    Report(ZipSelectionProblem::FolderUnreadable, shown, error);
    return {};
}

void ZipSelection::Report(ZipSelectionProblem problem, const std::string& path, int error) {
    ++problems_;
    if (context_.Archiver.OnSelectionProblem)
        context_.Archiver.OnSelectionProblem(context_.Archiver, problem, path, error);
}

void ZipSelection::Walk(const std::string& folder, const std::string& mask, bool recurse) {
    const ResolvedMask resolved = ResolveMask(mask, folder);
    const std::string& p = resolved.Path;
    // A full path without wildcards that names a file is taken directly, without listing its
    // folder or applying the attribute filter. A folder or a missing path goes on to the listing
    // below.
    if (p == mask && !HasWildcards(mask)) {
        const std::optional<DiskEntry> exact = StatDiskEntry(p);
        if (exact && !exact->IsFolder) {
            Take(p, *exact);
            return;
        }
    }
    const std::string parent = ExtractFilePath(p);
    const std::string pattern = ExtractFileName(p);
    const std::vector<DiskEntry> entries = List(parent);
    TakeMatchingFiles(parent, pattern, entries);

    const bool foldersWanted = context_.Archiver.Options.SearchAttr & faAttr::Directory;
    if (!foldersWanted && !recurse)
        return;
    for (const DiskEntry& d : entries) {
        if (!d.IsFolder)
            continue;
        const std::string path = JoinPath(parent, d.Name);
        // Skipping an excluded folder leaves out everything below it too, as the walk never enters
        // it.
        if (IsExcluded(path + "/", true))
            continue;
        // "*.*" must also take folder names without a dot, hence the second form.
        if (foldersWanted && (MatchesMask(d.Name, pattern) || MatchesMask(d.Name + ".", pattern))) {
            // A folder that matches by name is taken whole: its contents are walked with "*.*" and
            // recursion on, whatever the caller's mask and recurse were.
            Take(path + "/", d);
            Walk(path, "*.*", true);
        } else if (recurse && !hasSeparator(mask)) {
            // A bare mask such as "*.txt" is resolved anew against each subfolder.
            Walk(path, mask, recurse);
        } else if (recurse && HasWildcards(mask)) {
            Walk(path, pattern, recurse);
        }
    }
}

void ZipSelection::TakeMatchingFiles(const std::string& folder, const std::string& pattern,
                                     const std::vector<DiskEntry>& entries) {
    const std::uint32_t filter = context_.Archiver.Options.SearchAttr & ~faAttr::Directory;
    const std::uint32_t everyKind =
        faAttr::Archive | faAttr::ReadOnly | faAttr::Hidden | faAttr::SysFile;
    for (const DiskEntry& f : entries) {
        if (f.IsFolder || !MatchesSearchWildcard(f.Name, pattern))
            continue;
        const std::uint32_t attr = f.Attributes & 0xFFFF;
        // The directory search hides hidden and system files unless asked for them.
        if ((attr & faAttr::Hidden) && !(filter & faAttr::Hidden))
            continue;
        if ((attr & faAttr::SysFile) && !(filter & faAttr::SysFile))
            continue;
        // A file needs one attribute in common with the filter. One without any attributes has
        // nothing to share, so it is taken only when the filter asks for all four kinds.
        if ((attr & filter) || (attr == 0 && (filter & everyKind) == everyKind))
            Take(JoinPath(folder, f.Name), f);
    }
}

void ZipSelection::Take(const std::string& fullPath, const DiskEntry& disk) {
    const bool isFolder = fullPath.back() == '/';
    // Counted before the exclusions, so a mask whose files are all excluded is not reported as
    // matching nothing.
    ++matched_;
    if (IsExcluded(fullPath, isFolder))
        return;
    bool confirm = true;
    if (context_.Archiver.OnConfirmProcessFile)
        context_.Archiver.OnConfirmProcessFile(context_.Archiver, fullPath, poAdd, confirm);
    if (confirm)
        context_.MakeEntry(fullPath, base_, disk);
}

bool ZipSelection::IsExcluded(const std::string& fullPath, bool isFolder) const {
    // The archive is compared as a path, not as a mask: its name may hold "[" or "*".
    if (!isFolder && fullPath == archivePath_)
        return true;
    return std::any_of(context_.Archiver.ExclusionMasks.begin(),
                       context_.Archiver.ExclusionMasks.end(),
                       [&](const std::string& e) { return ExcludedBy(fullPath, isFolder, e); });
}

bool ZipSelection::ExcludedBy(std::string x, bool isFolder, std::string e) const {
    if (e == "*.*")
        return true;
    if (isFolder) {
        x = withTrailingSlash(x);
        // Folder paths end in "/", so the mask must as well to be equal to one: "tmp" becomes
        // "tmp/". A final "*" can match the slash itself.
        if (e.empty() || e.back() != '*')
            e = withTrailingSlash(e);
    }
    const ResolvedMask resolved = ResolveMask(e, base_);
    if (resolved.Plain) {
        std::string r = x.starts_with(base_) ? x.substr(base_.size()) : x;
        // A mask without a separator is tried on the bare file name, so it works at any depth; one
        // with a separator is tried on the path below base_.
        if (!hasSeparator(e))
            r = ExtractFileName(r);
        const std::string n = ExtractFileName(resolved.Path);
        // The limit keeps substr from throwing when the resolved path is shorter than base_.
        const std::string relative =
            resolved.Path.substr(std::min(resolved.Path.size(), base_.size()));
        return MatchesMask(r, n) || MatchesMask(r, relative);
    }
    const std::string folderX = ExtractFilePath(x);
    const std::string folderE = ExtractFilePath(resolved.Path);
    const std::string lastE = ExtractFileName(resolved.Path);
    if (!sameTextIgnoringCase(folderX, folderE))
        return lastE == "*.*" && startsWithIgnoringCase(folderX, folderE);
    // Same folder: compare the names, so that folder names are never read as masks.
    return MatchesMask(ExtractFileName(x), lastE);
}

} // namespace vst
