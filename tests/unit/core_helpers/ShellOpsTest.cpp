/*
 * Checks that RecycleFile asks first, then moves a file to the Trash on yes and leaves it on no.
 * The fixture makes a task file and a Trash of its own in a temporary folder.
 */
#include "ShellOps.h"

#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vst {
namespace {

namespace fs = std::filesystem;

class RecycleFileTest : public ::testing::Test {
protected:
    test::TempDir temp;
    // Sends the Trash into the temporary folder, away from the user's own. The member order
    // matters: this and task need temp, and taskPath needs task.
    test::ScopedEnv dataHome{"XDG_DATA_HOME", test::native(temp / "data")};
    fs::path task = temp.write("Tasks/Daily 1.ini", "[Main]\n");
    QString taskPath = QString::fromStdString(task.string());
};

TEST_F(RecycleFileTest, YesMovesTheFileToTheTrash) {
    test::RecordingUi ui(true);
    EXPECT_TRUE(RecycleFile(taskPath));
    EXPECT_EQ(ui.questions,
              QStringList{"Are you sure you want to move \"" + taskPath + "\" to the Trash?"});
    EXPECT_FALSE(fs::exists(task));
    EXPECT_TRUE(fs::exists(temp / "data/Trash/files/Daily 1.ini"));
}

TEST_F(RecycleFileTest, NoKeepsTheFile) {
    test::RecordingUi ui(false);
    EXPECT_FALSE(RecycleFile(taskPath));
    EXPECT_TRUE(fs::exists(task));
    EXPECT_FALSE(fs::exists(temp / "data/Trash/files/Daily 1.ini"));
}

TEST_F(RecycleFileTest, MissingFileFailsWithoutAsking) {
    test::RecordingUi ui(true);
    // The recorder would answer yes, so the empty lists show that the file is looked for before
    // the question.
    EXPECT_FALSE(RecycleFile(QString::fromStdString((temp / "Tasks/none.ini").string())));
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());
}

} // namespace
} // namespace vst
