/*
 * Checks the listing of a folder by wildcard mask: which names match, what each entry carries, and
 * what a missing folder gives. The fixture fills a temporary folder with names that differ in
 * case, extension and kind, and the tests scan it or a folder they add.
 */
#include "FolderScan.h"

#include "PathText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vst {
namespace {

using test::qPath;

// Sorted because the order of a folder's entries is not fixed. The sort goes by character code, so
// the expected lists put the dot first, then capitals, then small letters.
std::vector<QString> names(std::vector<FolderEntry> entries) {
    std::vector<QString> result;
    for (const FolderEntry& entry : entries)
        result.push_back(entry.Name);
    std::sort(result.begin(), result.end());
    return result;
}

class FolderScanTest : public ::testing::Test {
protected:
    FolderScanTest() {
        temp.write("Docs.zip", "12345");
        temp.write("OLD.ZIP", "1");
        temp.write(".hidden.zip", "12");
        temp.write("README", "");
        // Appears in no expected list: a scan does not descend into subfolders.
        temp.write("sub/inner.zip", "123");
        temp.mkdir("folder.zip");
    }
    test::TempDir temp;
};

TEST_F(FolderScanTest, MatchesNamesWithTheDirectorySearchWildcards) {
    struct Case {
        const char* mask;
        bool includeFolders;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"*.zip", false, {".hidden.zip", "Docs.zip", "OLD.ZIP"}},
        {"*.zip", true, {".hidden.zip", "Docs.zip", "OLD.ZIP", "folder.zip"}},
        {"Docs????.zip", false, {}},
        {"D??s.zip", false, {"Docs.zip"}},
        {"*.*", false, {".hidden.zip", "Docs.zip", "OLD.ZIP", "README"}},
        {"*.*", true, {".hidden.zip", "Docs.zip", "OLD.ZIP", "README", "folder.zip", "sub"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(ScanFolder(qPath(temp.path()), c.mask, c.includeFolders)), c.expected)
            << c.mask;
}

TEST_F(FolderScanTest, EntriesCarrySizeDateAndKind) {
    for (const FolderEntry& entry : ScanFolder(qPath(temp.path()), "*.zip", true)) {
        EXPECT_TRUE(entry.Modified.isValid()) << entry.Name.toStdString();
        if (entry.Name == "Docs.zip") {
            EXPECT_EQ(entry.Size, 5u);
            EXPECT_FALSE(entry.IsFolder);
        }
        if (entry.Name == "folder.zip") {
            EXPECT_EQ(entry.Size, 0u);
            EXPECT_TRUE(entry.IsFolder);
        }
    }
}

TEST_F(FolderScanTest, SizesAreFull64Bit) {
    // 5,368,709,120 bytes, above the 32-bit limit; cut to 32 bits it would read as 1,073,741,824.
    const std::uint64_t fiveGiB = 5ull << 30;
    std::filesystem::resize_file(temp.write("big/huge.zip", ""), fiveGiB); // sparse
    const auto entries = ScanFolder(qPath(temp / "big"), "*.zip", false);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Size, fiveGiB);
}

TEST(FolderScan, MissingFolderIsEmpty) {
    EXPECT_TRUE(ScanFolder("/no/such/folder/anywhere", "*.*", true).empty());
}

} // namespace
} // namespace vst
