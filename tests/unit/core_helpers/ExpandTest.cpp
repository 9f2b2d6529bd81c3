/*
 * Checks the expansion of references written between percent signs. EnvExpand fills them from
 * environment variables, MacroReplace from one given name and value, and RegExpand from settings
 * files in the home folder that stand in for a registry. A reference that cannot be resolved
 * becomes empty text rather than staying in place. The fixtures set the variables and files that
 * the lookups read.
 */
#include "Expand.h"

#include "Environment.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

struct ExpandCase {
    const char* text;
    const char* expected;
};

class EnvExpandTest : public ::testing::Test {
protected:
    // VST_TEST_UNSET is left out on purpose: the cases expect an unset variable and an empty one
    // to give the same result.
    test::ScopedEnv alpha{"VST_TEST_ALPHA", "alpha"};
    test::ScopedEnv empty{"VST_TEST_EMPTY", ""};
};

TEST_F(EnvExpandTest, ReplacesEveryReferenceWithTheVariable) {
    const ExpandCase cases[] = {
        {"%VST_TEST_ALPHA%/x", "alpha/x"},
        {"/a/%VST_TEST_ALPHA%/%VST_TEST_ALPHA%", "/a/alpha/alpha"},
        {"a%VST_TEST_UNSET%b", "ab"},
        {"a%VST_TEST_EMPTY%b", "ab"},
        {"%vst_test_alpha%", ""}, // names are case-sensitive here
        {"%%x", "x"},
        {"no references", "no references"},
        {"", ""},
        {"/keep/%VST_TEST_UNSET", "/keep/"}, // an unclosed reference ends the text
        {"/x/%VST_TEST_ALPHA", "/x/alpha"},  // ... after its own replacement
        {"100%", "100"},
    };
    for (const ExpandCase& c : cases)
        EXPECT_EQ(EnvExpand(c.text), QString::fromUtf8(c.expected)) << c.text;
}

TEST_F(EnvExpandTest, GetEnvVarIsEmptyForUnsetOrOddNames) {
    EXPECT_EQ(GetEnvVar("VST_TEST_ALPHA"), "alpha");
    EXPECT_EQ(GetEnvVar("VST_TEST_UNSET"), "");
    EXPECT_EQ(GetEnvVar(""), "");
    // An environment variable name cannot contain an equals sign.
    EXPECT_EQ(GetEnvVar("A=B"), "");
}

TEST(MacroReplace, ReplacesTheNamedReferenceAndDropsTheOthers) {
    const ExpandCase cases[] = {
        {"%PATH%/x", "/y/x"},      {"% PATH %/x", "/y/x"}, // names are trimmed
        {"%path%/x", "/x"},                                // letter case counts
        {"%OTHER%a%PATH%", "a/y"}, {"a%PATH", "a/y"},      {"plain", "plain"},
    };
    // Both the given name and the one in the text are trimmed, so " PATH " matches %PATH% as well
    // as % PATH %. An unclosed reference is still replaced: a%PATH gives a/y.
    for (const ExpandCase& c : cases)
        EXPECT_EQ(MacroReplace(c.text, " PATH ", "/y"), QString::fromUtf8(c.expected)) << c.text;
}

class RegExpandTest : public ::testing::Test {
protected:
    // The first file has no sections and its value refers to $HOME, which the lookup must expand;
    // the second keeps its value under a section.
    RegExpandTest() {
        home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        home.write(".app/app.ini", "[General]\nData=/srv/app\n");
    }
    QString homePath() const { return QString::fromStdString(home.path().string()); }

    test::TempDir home;
    // Declared after home, whose path it needs. HOME then leads both the lookups and the $HOME in
    // the value to the temporary folder.
    test::ScopedEnv homeVariable{"HOME", test::native(home.path())};
};

TEST_F(RegExpandTest, ReadsEachReferenceFromTheRegistryStandIn) {
    EXPECT_EQ(
        RegExpand("%.config/user-dirs.dirs/XDG_DOCUMENTS_DIR%/Work", RegistryRoot::CurrentUser),
        homePath() + "/Docs/Work");
    EXPECT_EQ(RegExpand("[%.app/app.ini/General/Data%]", RegistryRoot::CurrentUser), "[/srv/app]");
    // Backslashes separate the parts just as slashes do, even when mixed.
    EXPECT_EQ(RegExpand("%.app\\app.ini\\General/Data%", RegistryRoot::CurrentUser), "/srv/app");
    EXPECT_EQ(RegExpand("a%.app/app.ini/General/Missing%b", RegistryRoot::CurrentUser), "ab");
    // The same reference that works for CurrentUser is empty under any other root.
    EXPECT_EQ(RegExpand("%.app/app.ini/General/Data%", RegistryRoot::Other), "");
}

TEST_F(RegExpandTest, RegReadPathNeedsAKeyAndAValueName) {
    EXPECT_EQ(RegReadPath(".app/app.ini/General/Data", RegistryRoot::CurrentUser), "/srv/app");
    // The last part is the value name and everything before it is the key. Here there is no key at
    // all, and in the next case it is empty.
    EXPECT_EQ(RegReadPath("Data", RegistryRoot::CurrentUser), "");
    EXPECT_EQ(RegReadPath("/Data", RegistryRoot::CurrentUser), "");
}

} // namespace
} // namespace vst
