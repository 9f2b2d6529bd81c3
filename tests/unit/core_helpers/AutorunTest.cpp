/*
 * Checks the switch that starts the program at login through a desktop entry in the autostart
 * folder. XDG_CONFIG_HOME points into a temporary folder, so the real entry of the user is not
 * touched. ToggleRunOnStartup returns the state after the call, not whether it succeeded.
 */
#include "Autorun.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vst {
namespace {

class RunOnStartupTest : public ::testing::Test {
protected:
    test::TempDir temp;
    // Must follow temp, since members are initialized in the order of declaration and this one
    // uses its path.
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", test::native(temp / "config")};
    std::filesystem::path entry = temp / "config/autostart/Vestary.desktop";
};

TEST_F(RunOnStartupTest, CheckingRegistersThisProgramHidden) {
    EXPECT_FALSE(RunOnStartupEnabled());
    EXPECT_TRUE(ToggleRunOnStartup(true));
    EXPECT_TRUE(RunOnStartupEnabled());
    const std::string exec =
        "Exec=" + QCoreApplication::applicationFilePath().toStdString() + " /hide\n";
    EXPECT_NE(test::readFile(entry).find(exec), std::string::npos) << test::readFile(entry);
}

TEST_F(RunOnStartupTest, UncheckingRemovesTheEntry) {
    ASSERT_TRUE(ToggleRunOnStartup(true));
    EXPECT_FALSE(ToggleRunOnStartup(false));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(ToggleRunOnStartup(false)); // nothing to remove
}

TEST_F(RunOnStartupTest, AFailedWriteLeavesTheMarkOff) {
    // With a file in its place, the autostart folder cannot be created.
    temp.write("config/autostart", "a file where the folder belongs");
    EXPECT_FALSE(ToggleRunOnStartup(true));
}

} // namespace
} // namespace vst
