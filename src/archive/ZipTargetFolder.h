#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vst {

// The folder extracted files go into, held open: each file is made, timed and renamed
// relative to its descriptor, so no path is looked up again while entries go on into it.
class ZipTargetFolder {
public:
    ZipTargetFolder() = default;
    ~ZipTargetFolder();
    ZipTargetFolder(const ZipTargetFolder&) = delete;
    ZipTargetFolder& operator=(const ZipTargetFolder&) = delete;

    // The folder relative below base, walked one component at a time without following a
    // link (whoever made it), missing folders made when create is on. Raises
    // SymbolicLinkInPath for a link on the way, CannotCreateFolder for a folder that cannot
    // be made or opened.
    void OpenConfined(const std::string& base, const std::string& relative, bool create);
    // The folder at path as the paths on disk say (restore in place); made when create is
    // on. Raises CannotCreateFolder when it cannot be made, CannotCreateFile (for
    // shown) when not opened.
    void OpenPlain(const std::string& path, bool create, const std::string& shown);

    int Descriptor() const { return fd_; }
    // The folder's path with a trailing slash, for messages and the file system's checks.
    const std::string& Path() const { return path_; }
    // Whether the folder lies on a removable drive, asked once per folder.
    bool IsOnRemovableDrive();

private:
    // Whether the folder open is the one asked for and its path still leads to it.
    bool Holds(const std::string& key, bool followLinks) const;
    void Reset(int fd, const std::string& key, const std::string& path);
    int Walk(const std::string& base, const std::string& relative, bool create);

    int fd_ = -1;
    std::string key_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::optional<bool> removable_;
};

} // namespace vst
