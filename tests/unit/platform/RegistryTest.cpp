/*
 * Checks registry-style reads that are served from files. A key is a path to a file, with a
 * section name after it if needed, and a value is one entry in that place. The fixture writes two
 * files below a temporary HOME, where CurrentUser keys start; LocalMachine keys start at the file
 * system root, and the Other root holds nothing. A separate test maps root names to these roots.
 */
#include "Registry.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

using test::native;

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() {
        // Covers both spellings of the home variable and both kinds of quotes; the comment and the
        // blank line must yield no value.
        home.write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                             "XDG_DOCUMENTS_DIR=\"${HOME}/Docs\"\n"
                                             "\n"
                                             "XDG_MUSIC_DIR='/srv/music'\n");
        // Path stands in two sections with different values, so a read from the wrong section
        // shows. The spaces around its first value and the quotes around App must not reach the
        // result.
        home.write(".app/app.ini", "top=before any section\n"
                                   "[General]\n"
                                   "Path = /data/app \n"
                                   "; a comment\n"
                                   "Name=\"App\"\n"
                                   "[Other]\n"
                                   "Path=/elsewhere\n");
    }

    QString homePath() const { return QString::fromStdString(home.path().string()); }

    test::TempDir home;
    // Declared after home because it uses that folder's path.
    test::ScopedEnv homeVariable{"HOME", native(home.path())};
};

TEST_F(RegistryTest, ShellStyleFileValuesInFileOrderWithHomeExpanded) {
    const auto values = RegistryValues(RegistryRoot::CurrentUser, ".config/user-dirs.dirs");
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0], qMakePair(QStringLiteral("XDG_DESKTOP_DIR"), homePath() + "/Desktop"));
    EXPECT_EQ(values[1], qMakePair(QStringLiteral("XDG_DOCUMENTS_DIR"), homePath() + "/Docs"));
    EXPECT_EQ(values[2], qMakePair(QStringLiteral("XDG_MUSIC_DIR"), QStringLiteral("/srv/music")));
}

TEST_F(RegistryTest, ReadsValuesOfFilesAndSections) {
    struct Case {
        const char* key;
        const char* value;
        std::optional<QString> expected;
    };
    // For .app/app.ini/General the file is .app/app.ini and the section General; without a
    // section, only the lines above the first header count. A folder key has its entries as
    // values, each giving the full path. The key with ".." would lead to an existing file but is
    // refused all the same.
    const Case cases[] = {
        {".app/app.ini/General", "Path", QStringLiteral("/data/app")},
        {".app/app.ini/general", "PATH", QStringLiteral("/data/app")}, // case-insensitive
        {".app\\app.ini\\General", "Name", QStringLiteral("App")},     // backslashes separate too
        {".app/app.ini/Other", "Path", QStringLiteral("/elsewhere")},
        {".app/app.ini", "top", QStringLiteral("before any section")},
        {".app/app.ini", "Path", std::nullopt}, // only in sections
        {".app/app.ini/Missing", "Path", std::nullopt},
        {".app/app.ini/General", "Missing", std::nullopt},
        {".app/missing.ini", "Path", std::nullopt},
        {".app", "Path", std::nullopt}, // a folder key holds its entries
        {".app", "app.ini", homePath() + "/.app/app.ini"},
        {"", "Path", std::nullopt},
        {".app/../.app/app.ini/General", "Path", std::nullopt}, // keys lie below the root
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, c.key, c.value), c.expected)
            << c.key << " " << c.value;
}

TEST_F(RegistryTest, LocalMachineIsTheFileSystemRootAndOtherRootsAreEmpty) {
    // Keys have no leading slash, so the first character is dropped: /tmp/x becomes tmp/x before
    // the rest is added.
    const QString key = homePath().mid(1) + "/.app/app.ini/General";
    EXPECT_EQ(RegistryRead(RegistryRoot::LocalMachine, key, "Path"), QStringLiteral("/data/app"));
    // This key has a value under CurrentUser, so the empty result comes from the root alone.
    EXPECT_EQ(RegistryRead(RegistryRoot::Other, ".app/app.ini/General", "Path"), std::nullopt);
    EXPECT_TRUE(RegistryValues(RegistryRoot::Other, ".config/user-dirs.dirs").isEmpty());
}

TEST(RegistryRootNames, MapLikeTemplateFiles) {
    // Known names without a file counterpart map to Other and so read as empty, while unknown
    // names, the empty one included, fall back to CurrentUser.
    const std::pair<const char*, RegistryRoot> cases[] = {
        {"HKEY_CURRENT_USER", RegistryRoot::CurrentUser},
        {"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
        {"HKEY_CLASSES_ROOT", RegistryRoot::Other},
        {"HKEY_USERS", RegistryRoot::Other},
        {"HKEY_PERFORMANCE_DATA", RegistryRoot::Other},
        {"HKEY_CURRENT_CONFIG", RegistryRoot::Other},
        {"HKEY_DYN_DATA", RegistryRoot::Other},
        {"hkey_local_machine", RegistryRoot::CurrentUser}, // letter case counts
        {"", RegistryRoot::CurrentUser},
    };
    for (const auto& [name, root] : cases)
        EXPECT_EQ(RegistryRootFromName(name), root) << name;
}

} // namespace
} // namespace vst
