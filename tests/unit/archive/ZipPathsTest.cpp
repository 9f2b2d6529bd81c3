/*
 * Checks with tables how a path on disk becomes a stored name, how a file mask is joined to its
 * folder, and which byte strings count as UTF-8. The paths in the tables need not exist on disk.
 */
#include "ZipPaths.h"
#include "Utf8Text.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

struct StoredCase {
    const char* path;
    const char* base;
    TZipStorePathMode mode;
    bool folder;
    const char* stored;
};

TEST(ZipPaths, StoredNamesDropTheRootAndMarkFolders) {
    // A folder ends in exactly one slash, whether or not the path had one. "." and ".." are
    // resolved first: /home/ann/./x/../Report.doc is stored as home/ann/Report.doc. With the base
    // /home/ann/, the relative form of /home/ann/sub/a.txt is sub/a.txt.
    const StoredCase cases[] = {
        {"/home/ann/Report.doc", "/", spFullPathWithDrive, false, "home/ann/Report.doc"},
        {"/home/ann/Docs/", "/", spFullPathWithDrive, true, "home/ann/Docs/"},
        {"/home/ann/Docs", "/", spFullPathWithDrive, true, "home/ann/Docs/"},
        {"/home/ann/./x/../Report.doc", "/", spFullPathWithDrive, false, "home/ann/Report.doc"},
        {"/home/ann/Report.doc", "/home/ann/", spFullPath, false, "home/ann/Report.doc"},
        {"/home/ann/sub/a.txt", "/home/ann/", spRelativePath, false, "sub/a.txt"},
        // Outside the base the relative form would need "../": the full path is kept.
        {"/srv/a.txt", "/home/ann/", spRelativePath, false, "srv/a.txt"},
        {"sub/a.txt", "/home/ann", spRelativePath, false, "sub/a.txt"},
        {"/home/ann/sub/a.txt", "/home/ann/", spNoPath, false, "a.txt"},
        {"/home/ann/name.", "/", spFullPathWithDrive, false, "home/ann/name."},
        {"/data/é.txt", "/", spFullPathWithDrive, false, "data/é.txt"},
    };
    for (const StoredCase& c : cases)
        EXPECT_EQ(StoredNameOf(c.path, c.base, c.mode, c.folder), c.stored) << c.path;
}

struct MaskCase {
    const char* mask;
    const char* folder;
    const char* path;
    bool plain;
};

TEST(ZipPaths, MasksResolveAgainstTheFolder) {
    // An absolute mask ignores the folder, and a mask with ".." is returned as written instead of
    // being joined. "./sub/a" is joined without its dot but is not Plain; of these rows, Plain
    // holds only for the two that are simply appended to the folder.
    const MaskCase cases[] = {
        {"*.doc", "/data", "/data/*.doc", true},
        {"sub/*.doc", "/data/", "/data/sub/*.doc", true},
        {"./sub/a", "/data", "/data/sub/a", false},
        {"/etc/hosts", "/data", "/etc/hosts", false},
        {"../other/a", "/data", "../other/a", false},
        {"x/../a", "/data", "x/../a", false},
    };
    for (const MaskCase& c : cases) {
        const ResolvedMask r = ResolveMask(c.mask, c.folder);
        EXPECT_EQ(r.Path, c.path) << c.mask;
        EXPECT_EQ(r.Plain, c.plain) << c.mask;
    }
}

// Each rejected string breaks a different rule of UTF-8. The last check is on another function:
// "é" is valid UTF-8 but not ASCII.
TEST(ZipPaths, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("Grüße/日本"));
    EXPECT_FALSE(IsValidUtf8("\xC3"));         // cut short
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));     // overlong "/"
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // surrogate
    EXPECT_FALSE(IsPlainAscii("é"));
}

} // namespace
} // namespace vst
