/*
 * Checks the naming helpers: UniqueTaskName picks a name no task file has yet, and the others cut
 * or join path text. Only the first needs files, so its fixture sets up a temporary data folder
 * with a Tasks folder, while the rest compare plain strings.
 */
#include "PathNames.h"
#include "TaskNames.h"

#include "Paths.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

class UniqueTaskNameTest : public ::testing::Test {
protected:
    UniqueTaskNameTest() { SetDataFolder(QString::fromStdString(temp.path().string())); }
    ~UniqueTaskNameTest() override { SetDataFolder({}); }

    void task(const std::string& name) { temp.write("Tasks/" + name + ".ini", "[Main]\n"); }

    test::TempDir temp;
};

TEST_F(UniqueTaskNameTest, TakesTheFirstFreeNumberAfterTheStem) {
    task("Backup 1");
    task("Backup 2");
    task("NewTask 1");
    temp.mkdir("Tasks/Folder 1.ini"); // a folder is no task file
    // A number at the end is cut off and counting starts at 1: "Backup 2" has the stem "Backup", 1
    // and 2 are taken, so 3 is next. "Daily 3" gives "Daily 1", as no such file exists. Spaces
    // around the name go, those inside it stay.
    const std::pair<const char*, const char*> cases[] = {
        {"NewTask", "NewTask 2"},     {"Backup 2", "Backup 3"},
        {"Backup", "Backup 3"},       {"Daily 3", "Daily 1"},
        {"Backup -1", "Backup -1 1"}, // -1 is not taken for a number
        {"Backup x", "Backup x 1"},   {"  Spaced   out 7", "Spaced   out 1"},
        {"Trailing ", "Trailing 1"},  {"Folder", "Folder 1"},
    };
    for (const auto& [base, expected] : cases)
        EXPECT_EQ(UniqueTaskName(base), QString::fromLatin1(expected)) << base;
}

TEST(PathNames, FileNameNoExtDropsTheFinalExtension) {
    // A dot in a folder name, as in x.d, starts no extension, and only the last dot of the file
    // name counts.
    const std::pair<const char*, const char*> cases[] = {
        {"Daily.ini", "Daily"},
        {"a.b.ini", "a.b"},
        {"NoDot", "NoDot"},
        {"/data/x.d/NoDot", "/data/x.d/NoDot"},
        {"/data/x.d/task.ini", "/data/x.d/task"},
        {".ini", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(FileNameNoExt(name), QString::fromLatin1(expected)) << name;
}

TEST(PathNames, StripTrailingBackslashRemovesOneSeparator) {
    EXPECT_EQ(StripTrailingBackslash("/data/"), "/data");
    EXPECT_EQ(StripTrailingBackslash("/data//"), "/data/");
    EXPECT_EQ(StripTrailingBackslash("/data"), "/data");
    EXPECT_EQ(StripTrailingBackslash(""), "");
}

TEST(PathNames, JoinPathPutsOneSeparatorBetween) {
    EXPECT_EQ(JoinPath("/data", "a.zip"), "/data/a.zip");
    EXPECT_EQ(JoinPath("/data/", "a.zip"), "/data/a.zip");
    EXPECT_EQ(JoinPath("", "a.zip"), "/a.zip"); // an empty folder is the root
}

} // namespace
} // namespace vst
