/*
 * Checks how the [Drives] section of burner.ini becomes a list of pseudo-drives with a path and a
 * capacity in blocks. Each test writes its own file into a temporary folder and reads it back
 * through ReadPseudoDrives.
 */
#include "DriveConfig.h"
#include "BurnEngine.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace opticum::test {
namespace {

// A block is 2048 bytes, as 1048576 / 512 = 2048.
constexpr std::int64_t blocksPerMiB = 512;

TEST(OpticumDriveConfig, ReadsPseudoDrivesWithTheirCapacities) {
    struct Case {
        const char* value;
        std::string path;
        std::int64_t capacityBlocks;
    };
    // Without a number the capacity is 700 MiB, or 358400 blocks. The last semicolon starts the
    // number, so an earlier one stays in the path.
    const Case cases[] = {
        {"stdio:/discs/a.iso", "/discs/a.iso", 700 * blocksPerMiB},
        {"stdio:/discs/b.iso;100", "/discs/b.iso", 100 * blocksPerMiB},
        {"stdio:/discs/c;d.iso;5", "/discs/c;d.iso", 5 * blocksPerMiB},
        {"stdio:relative.iso; 7", "relative.iso", 7 * blocksPerMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        vst::test::TempDir dir;
        const auto ini = dir.write("burner.ini", std::string("[Drives]\n0=") + c.value + "\n");
        const auto drives = ReadPseudoDrives(ini);
        ASSERT_EQ(drives.size(), 1u);
        EXPECT_EQ(drives[0].Path, c.path);
        EXPECT_EQ(drives[0].CapacityBlocks, c.capacityBlocks);
    }
}

TEST(OpticumDriveConfig, StopsAtTheFirstMissingKeyAndReadsNothingWithoutAFile) {
    vst::test::TempDir dir;
    // Keys set the order, not lines: 0 and 1 are read, and the gap at 2 hides 3.
    const auto ini =
        dir.write("burner.ini", "[drives]\n1=stdio:/b.iso\n0=stdio:/a.iso\n3=stdio:/d.iso\n");
    const auto drives = ReadPseudoDrives(ini);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].Path, "/a.iso");
    EXPECT_EQ(drives[1].Path, "/b.iso");
    EXPECT_TRUE(ReadPseudoDrives(dir / "missing.ini").empty());
}

TEST(OpticumDriveConfig, AMalformedEntryIsAnError) {
    // No stdio prefix, an empty path, and a capacity that is zero, negative or no number.
    for (const char* value : {"/dev/sr0", "stdio:", "stdio:;100", "stdio:/a.iso;0",
                              "stdio:/a.iso;-3", "stdio:/a.iso;big"}) {
        SCOPED_TRACE(value);
        vst::test::TempDir dir;
        const auto ini = dir.write("burner.ini", std::string("[Drives]\n0=") + value + "\n");
        EXPECT_THROW(ReadPseudoDrives(ini), BurnError);
    }
}

} // namespace
} // namespace opticum::test
