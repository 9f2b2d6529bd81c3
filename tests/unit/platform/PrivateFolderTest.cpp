#include "PrivateFolder.h"

#include "FileModes.h"
#include "PathText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vst {
namespace {

namespace fs = std::filesystem;

using test::qPath;

// Folders the program makes hold backups: only their owner may enter them, whatever the
// umask; a folder that was there keeps the mode its owner gave it.
TEST(PrivateFolder, NewFoldersAre0700AndExistingOnesKeepTheirMode) {
    test::TempDir temp;
    const fs::path existing = temp.mkdir("shared");
    fs::permissions(existing, static_cast<fs::perms>(0755));
    struct Case {
        mode_t umask;
        const char* made;
    };
    const Case cases[] = {{022, "shared/a/b/c"}, {0, "shared/open"}, {0277, "shared/strict/x"}};
    for (const Case& c : cases) {
        const test::ScopedUmask umask(c.umask);
        ASSERT_TRUE(MakePrivateFolder(qPath(temp / c.made))) << c.made;
        for (fs::path folder = temp / c.made; folder != existing; folder = folder.parent_path())
            EXPECT_EQ(test::StatMode(folder), "700") << folder << " umask " << c.umask;
        EXPECT_TRUE(MakePrivateFolder(qPath(temp / c.made))) << "made twice";
    }
    EXPECT_EQ(test::StatMode(existing), "755");
}

TEST(PrivateFolder, AFileInTheWayIsAFailure) {
    test::TempDir temp;
    const fs::path file = temp.write("file", "x");
    EXPECT_FALSE(MakePrivateFolder(qPath(file)));
    EXPECT_FALSE(MakePrivateFolder(qPath(file / "below")));
}

} // namespace
} // namespace vst
