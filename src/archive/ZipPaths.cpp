/*
 * Splits, joins and normalizes paths as text, without resolving links. ExpandPath makes a path
 * absolute and hands it to NormalizePath; StoredNameOf sends both path and base through that form,
 * because it then compares them by prefix. ResolveMask just joins and does not normalize.
 * ResolveBaseFolder is the one that asks the file system, for the working folder and for whether a
 * relative base exists.
 */
#include "ZipPaths.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vst {

std::string ExtractFilePath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view folder, std::string_view relative) {
    std::string out(folder);
    // Stripping first lets the root work too: "/" and "a" give "/a". An empty folder gives the
    // same result.
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    out += '/';
    out += relative;
    return out;
}

bool IsAbsolutePath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string NormalizePath(std::string_view absolute) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= absolute.size()) {
        std::size_t next = absolute.find('/', pos);
        if (next == std::string_view::npos)
            next = absolute.size();
        const std::string_view part = absolute.substr(pos, next - pos);
        if (part == "..") {
            // At the root there is nothing left to remove, so "/../a" becomes "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    // A path ending in "." or ".." names a folder, so it keeps the slash: "/a/b/.." becomes "/a/".
    const bool trailing =
        !absolute.empty() &&
        (absolute.back() == '/' || absolute.ends_with("/.") || absolute.ends_with("/.."));
    if (out.empty() || trailing)
        out += '/';
    return out;
}

std::string ExpandPath(std::string_view path, std::string_view base) {
    return NormalizePath(IsAbsolutePath(path) ? std::string(path) : JoinPath(base, path));
}

std::string ResolveBaseFolder(const std::string& baseDir) {
    std::error_code ec;
    if (baseDir.empty())
        return NormalizePath(std::filesystem::current_path(ec).string() + "/");
    if (IsAbsolutePath(baseDir))
        return NormalizePath(baseDir + "/");
    if (std::filesystem::is_directory(baseDir, ec))
        return ExpandPath(baseDir + "/", std::filesystem::current_path(ec).string());
    // A relative path that names no existing folder is handed back unchanged.
    return baseDir;
}

ResolvedMask ResolveMask(std::string_view mask, std::string_view folder) {
    if (IsAbsolutePath(mask))
        return {std::string(mask), false};
    if (mask.starts_with("./"))
        return {JoinPath(folder, mask.substr(2)), false};
    // Matches ".." only as a whole component; a mask such as "a..b" is still joined and plain.
    if (mask == ".." || mask.starts_with("../") || mask.find("/../") != std::string_view::npos ||
        mask.ends_with("/.."))
        return {std::string(mask), false};
    return {JoinPath(folder, mask), true};
}

std::string StoredNameOf(std::string_view fullPath, std::string_view baseFolder,
                         TZipStorePathMode mode, bool isFolder) {
    std::string path = ExpandPath(fullPath, baseFolder);
    // Without this, ExtractFileName would return an empty name for a folder given with a trailing
    // slash.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string name;
    // The closing slash keeps base "/data" from matching "/database/x".
    const std::string base = NormalizePath(std::string(baseFolder) + "/");
    switch (mode) {
    case spNoPath:
        name = ExtractFileName(path);
        break;
    case spRelativePath:
        // Relative only strictly below the base; anything else would need "../".
        name =
            path.size() > base.size() && path.starts_with(base) ? path.substr(base.size()) : path;
        break;
    case spFullPath:
    case spFullPathWithDrive:
        name = path;
        break;
    }
    if (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    if (isFolder && (name.empty() || name.back() != '/'))
        name += '/';
    return name;
}

// Empty text counts as plain ASCII.
bool IsPlainAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace vst
