#pragma once

#include "ZipTypes.h"

#include <string>
#include <string_view>

namespace vst {

// Path rules of file selection and stored names, in their Linux form: "/" is the only
// separator, an absolute path stands where a drive path would, and "/" is the root
// that a backup's "C:" base folder becomes.

// The folder part with its trailing "/" ("" when there is none).
std::string ExtractFilePath(std::string_view path);
// What follows the last "/" (empty for a path ending in "/").
std::string ExtractFileName(std::string_view path);
// Joins a folder and a relative path with one "/".
std::string JoinPath(std::string_view folder, std::string_view relative);
// Removes ".", ".." and doubled separators of an absolute path; keeps a trailing "/".
std::string NormalizePath(std::string_view absolute);
// An absolute path stays; a relative one is taken below base. Normalized.
std::string ExpandPath(std::string_view path, std::string_view base);
bool IsAbsolutePath(std::string_view path);

// The base folder of a selection, with a trailing "/": an absolute BaseDir as it is, a
// relative one naming an existing folder expanded, an empty one the working folder.
std::string ResolveBaseFolder(const std::string& baseDir);

struct ResolvedMask {
    std::string Path;
    bool Plain = false; // a mask relative to the folder, without "./" or ".."
};
ResolvedMask ResolveMask(std::string_view mask, std::string_view folder);

// The name an entry is stored under: UTF-8, "/" separators, never a leading "/", and a
// trailing "/" for folders.
std::string StoredNameOf(std::string_view fullPath, std::string_view baseFolder,
                         TZipStorePathMode mode, bool isFolder);

bool IsPlainAscii(std::string_view text);

} // namespace vst
