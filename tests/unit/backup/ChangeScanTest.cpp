#include "ChangeScan.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vst {
namespace {

using test::TempDir;

// A base catalog of the files a, b, c and d as they are on disk, listed in that order.
struct ScanFixture {
    TempDir dir;
    Catalog base{BackupKind::Full, 1, {}, {}};

    ScanFixture() {
        for (const char* name : {"a", "b", "c", "d"}) {
            std::ofstream(dir / name) << name;
            CatalogFile file;
            EXPECT_TRUE(DescribeFile((dir / name).string(), name, file));
            base.Files.push_back(file);
        }
    }

    // Takes the names in the order given; what the scan packs and the paths it lists.
    std::pair<std::string, std::vector<std::string>> walk(const std::vector<std::string>& names) {
        ChangeScan scan(Catalog{BackupKind::Incremental, 2, "base.zip", {}}, base);
        std::string packed;
        for (const std::string& name : names)
            if (scan.Take((dir / name).string(), name))
                packed += name;
        std::vector<std::string> listed;
        for (const CatalogFile& file : scan.Finish({"a", "b", "c", "d", "e", "gone"}).Files)
            listed.push_back(file.Path + (file.Holder.empty() ? "+" : "="));
        return {packed, listed};
    }
};

TEST(ChangeScan, FindsTheBaseRecordOfEveryPathInAnyOrder) {
    ScanFixture fixture;
    std::ofstream(fixture.dir / "c") << "changed";
    std::ofstream(fixture.dir / "e") << "new";
    using Listed = std::vector<std::string>;
    const struct {
        std::vector<std::string> walk;
        std::string packed;
        Listed listed;
    } cases[] = {
        {{"a", "b", "c", "d"}, "c", {"a=", "b=", "c+", "d="}},
        {{"d", "c", "b", "a"}, "c", {"d=", "c+", "b=", "a="}},
        {{"a", "e", "b", "d"}, "e", {"a=", "e+", "b=", "d="}},
        // Overlapping include entries: a path met again gets the same answer and is listed once.
        {{"a", "b", "a", "c", "e", "c", "e", "d"}, "cece", {"a=", "b=", "c+", "e+", "d="}},
        // A path that cannot be read is packed, so that its failure is reported, not listed.
        {{"a", "gone", "b"}, "gone", {"a=", "b="}},
    };
    for (const auto& c : cases) {
        const auto [packed, listed] = fixture.walk(c.walk);
        EXPECT_EQ(packed, c.packed) << c.walk.size();
        EXPECT_EQ(listed, c.listed) << c.walk.size();
    }
}

} // namespace
} // namespace vst
