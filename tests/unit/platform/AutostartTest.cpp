/*
 * Checks the autostart entry of a program: writing, replacing and removing it, and quoting its
 * command line. The fixture points XDG_CONFIG_HOME at a temporary folder and reads the resulting
 * desktop file directly. The quoting test needs no folder, as it only compares text.
 */
#include "Autostart.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vst {
namespace {

class AutostartTest : public ::testing::Test {
protected:
    test::TempDir temp;
    // Must follow temp, whose path it uses; members are initialized in the order they are
    // declared.
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", test::native(temp / "config")};
    std::filesystem::path entry = temp / "config/autostart/Vestary.desktop";
};

TEST_F(AutostartTest, SetWritesADesktopEntryThatRemoveDeletes) {
    EXPECT_FALSE(AutoRunExists("Vestary"));
    ASSERT_TRUE(AutoRunSet("Vestary", "/opt/vestary/vst", {"/hide"}));
    EXPECT_TRUE(AutoRunExists("Vestary"));
    EXPECT_EQ(test::readFile(entry),
              "[Desktop Entry]\nType=Application\nName=Vestary\nExec=/opt/vestary/vst /hide\n");

    ASSERT_TRUE(AutoRunSet("Vestary", "/usr/bin/vst", {"/hide"})); // replaces the entry
    EXPECT_NE(test::readFile(entry).find("Exec=/usr/bin/vst /hide\n"), std::string::npos);

    EXPECT_TRUE(AutoRunRemove("Vestary"));
    EXPECT_FALSE(AutoRunExists("Vestary"));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(AutoRunRemove("Vestary")); // nothing to remove is no failure
}

TEST_F(AutostartTest, UnwritableFolderReportsFailure) {
    // A plain file in the folder's place makes the write fail even for root, which permission bits
    // would not.
    temp.write("config/autostart", "a file where the folder belongs");
    EXPECT_FALSE(AutoRunSet("Vestary", "/opt/vestary/vst", {"/hide"}));
    EXPECT_FALSE(AutoRunExists("Vestary"));
}

// A path with spaces or shell characters stays one program, never a different command.
TEST(DesktopExecLine, QuotesArgumentsAsTheDesktopEntryFormatRequires) {
    struct Case {
        const char* program;
        const char* expected;
    };
    // Inside quotes a special character gets a backslash, and every backslash is then doubled: $
    // becomes \\$ in the file, and one backslash becomes four. The C++ literals double them once
    // more. A percent sign is doubled but needs no quotes.
    const Case cases[] = {
        {"/opt/vst", "/opt/vst /hide"},
        {"/home/ann/my apps/vst", "\"/home/ann/my apps/vst\" /hide"},
        {"/opt/$x;rm -rf ~/vst", "\"/opt/\\\\$x;rm -rf ~/vst\" /hide"},
        {"/opt/a\"b", "\"/opt/a\\\\\"b\" /hide"},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\" /hide"},
        {"/opt/100%/vst", "/opt/100%%/vst /hide"},
        {"/opt/`id`", "\"/opt/\\\\`id\\\\`\" /hide"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecLine(c.program, {"/hide"}), QString::fromUtf8(c.expected))
            << c.program;
}

} // namespace
} // namespace vst
