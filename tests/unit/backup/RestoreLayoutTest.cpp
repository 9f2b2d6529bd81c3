/*
 * Checks where files land when a restore leaves out the leading folders of their stored paths.
 * RelativeRestorePaths is built from the include list of a backup, and Map turns a stored name
 * into one below the restore folder. A name normally starts at the last component of its include,
 * and more parents are kept where includes would collide. The table drives one parameterized test,
 * with one instance for each include list.
 */
#include "RestoreLayout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace vst {
namespace {

struct LayoutCase {
    const char* what;
    QStringList includes;
    // Stored names have no leading slash, unlike the includes; a folder ends in a slash.
    std::vector<std::pair<QString, QString>> names; // stored name, name below the folder
};

// GoogleTest prints a parameter through this operator, so a failure shows the description. It must
// stay in the namespace of LayoutCase to be found.
std::ostream& operator<<(std::ostream& out, const LayoutCase& layout) {
    return out << layout.what;
}

class RelativeRestore : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RelativeRestore, NamesStartAtTheBackedUpFolders) {
    // The whole list is needed up front, because the name of one include depends on the others:
    // /home/ann/Documents gives Documents alone, but ann/Documents beside /mnt/old/Documents.
    const RelativeRestorePaths paths(GetParam().includes);
    for (const auto& [stored, relative] : GetParam().names)
        EXPECT_EQ(paths.Map(stored), relative) << stored.toStdString();
}

// Only colliding includes grow, so Music stays short beside two Documents folders. For /a/x/Docs
// and /b/x/Docs even x/Docs is shared, which leaves the full paths. Two masks in one folder do not
// collide, as both count from that folder. A mask without a folder switches every name to its full
// path, even those below another include.
INSTANTIATE_TEST_SUITE_P(
    IncludeLists, RelativeRestore,
    ::testing::Values(
        LayoutCase{"one folder",
                   {"/home/ann/Documents"},
                   {{"home/ann/Documents/", "Documents/"},
                    {"home/ann/Documents/a.txt", "Documents/a.txt"},
                    {"home/ann/Documents/sub/b.txt", "Documents/sub/b.txt"},
                    {"home/ann/DocumentsOld/c.txt", "home/ann/DocumentsOld/c.txt"}}},
        LayoutCase{"a folder given with a trailing slash and doubled separators",
                   {"/home//ann/Documents/"},
                   {{"home/ann/Documents/a.txt", "Documents/a.txt"}}},
        LayoutCase{"two folders sharing their last name",
                   {"/home/ann/Documents", "/mnt/old/Documents", "/home/ann/Music"},
                   {{"home/ann/Documents/a.txt", "ann/Documents/a.txt"},
                    {"mnt/old/Documents/a.txt", "old/Documents/a.txt"},
                    {"home/ann/Music/b.ogg", "Music/b.ogg"}}},
        LayoutCase{"two folders sharing their last two names",
                   {"/a/x/Docs", "/b/x/Docs"},
                   {{"a/x/Docs/f", "a/x/Docs/f"}, {"b/x/Docs/f", "b/x/Docs/f"}}},
        LayoutCase{"a name that would hold another include's name below it",
                   {"/p/a", "/q/a/b", "/r/a/b"},
                   {{"p/a/b/f", "p/a/b/f"}, {"q/a/b/f", "q/a/b/f"}, {"r/a/b/f", "r/a/b/f"}}},
        LayoutCase{"a single file", {"/home/ann/notes.txt"}, {{"home/ann/notes.txt", "notes.txt"}}},
        LayoutCase{
            "two files of one name",
            {"/home/ann/notes.txt", "/home/bob/notes.txt"},
            {{"home/ann/notes.txt", "ann/notes.txt"}, {"home/bob/notes.txt", "bob/notes.txt"}}},
        LayoutCase{"a mask counts from the folder before its wildcard",
                   {"/home/ann/Pictures/*.jpg", "/home/ann/Documents"},
                   {{"home/ann/Pictures/cat.jpg", "Pictures/cat.jpg"},
                    {"home/ann/Pictures/2024/dog.jpg", "Pictures/2024/dog.jpg"},
                    {"home/ann/Documents/a.txt", "Documents/a.txt"}}},
        LayoutCase{"two masks in one folder",
                   {"/home/ann/*.txt", "/home/ann/*.odt"},
                   {{"home/ann/a.txt", "ann/a.txt"}, {"home/ann/b.odt", "ann/b.odt"}}},
        LayoutCase{"a mask without a folder keeps full paths",
                   {"*.txt", "/home/ann/Documents"},
                   {{"home/ann/Documents/a.txt", "home/ann/Documents/a.txt"}}},
        LayoutCase{
            "an include inside another counts as part of the outer one",
            {"/home/ann/Documents", "/home/ann"},
            {{"home/ann/Documents/a.txt", "ann/Documents/a.txt"}, {"home/ann/b.txt", "ann/b.txt"}}},
        LayoutCase{"a name outside every include keeps its full path",
                   {"/home/ann/Documents"},
                   {{"etc/hosts", "etc/hosts"}, {"home/ann/", "home/ann/"}}},
        LayoutCase{"no includes", {}, {{"home/ann/a.txt", "home/ann/a.txt"}}}));

} // namespace
} // namespace vst
