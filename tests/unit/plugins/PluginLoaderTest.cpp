/*
 * Checks the search for plug-ins in a folder: which files are listed, in what order, and which
 * refusals are reported. The tests fill a folder with test libraries under chosen names or with
 * other files, load it and look at the resulting list. Where messages matter, a RecordingUi is
 * created before the load, so a silent skip can be told from a reported failure. One test also
 * checks that no library stays loaded afterwards.
 */
#include "PluginLibrary.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

namespace vst::test {
namespace {

QStringList fileNames(const TPluginsList& list) {
    QStringList names;
    for (const TPluginInfo& plugin : list)
        names << plugin.FileName;
    return names;
}

TEST(PluginLoader, EmptyFolderGivesEmptyList) {
    PluginFolder folder;
    folder.add("answer1", "answer1.so"); // not a .plu name
    RecordingUi ui;
    EXPECT_EQ(folder.load().Count(), 0);
    EXPECT_TRUE(ui.messages.isEmpty());
}

// The caption comes from the library and not from the file name: Burner.plu is listed as answer2.
TEST(PluginLoader, ReadsEveryDescriptionExport) {
    PluginFolder folder;
    folder.add("answer2", "Burner.plu");
    const TPluginsList list = folder.load();
    ASSERT_EQ(list.Count(), 1);
    const TPluginInfo& plugin = list.At(0);
    EXPECT_EQ(plugin.FileName, QStringLiteral("Burner.plu"));
    EXPECT_EQ(plugin.Caption, QStringLiteral("answer2"));
    EXPECT_EQ(plugin.ClassId, 4);
    EXPECT_EQ(plugin.Order, 100);
    EXPECT_EQ(plugin.HelpContext, 7);
    EXPECT_TRUE(plugin.IsEditor);
    EXPECT_FALSE(plugin.IsPropEditor);
    EXPECT_EQ(plugin.Version, 22);
    EXPECT_EQ(list.Folder(), folder.path());
}

struct ProbeCase {
    const char* what;
    std::string plugin; // test plug-in to copy, or empty for a plain file
    std::string fileName;
    bool listed;
    QString message; // the one message expected, or empty for none
};

// GoogleTest finds this by its name and prints the case's label instead of the raw bytes of the
// struct.
void PrintTo(const ProbeCase& c, std::ostream* out) {
    *out << c.what;
}

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, AcceptsOrRefuses) {
    const ProbeCase& c = GetParam();
    PluginFolder folder;
    if (c.plugin.empty())
        folder.dir().write(c.fileName, "not a library\n");
    else
        folder.add(c.plugin, c.fileName);
    RecordingUi ui;
    const TPluginsList list = folder.load();
    // Listing and message are checked apart, because a file can be left out with or without a
    // message.
    EXPECT_EQ(fileNames(list),
              c.listed ? QStringList{QString::fromStdString(c.fileName)} : QStringList{});
    if (c.message.isEmpty()) {
        EXPECT_TRUE(ui.messages.isEmpty());
    } else {
        // Ends the test here if the count is wrong, as the next lines read the first element.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0], c.message);
        EXPECT_EQ(ui.icons[0], UiPort::Icon::Error);
    }
}

// Version 22 is listed and 23 is skipped without a word, as is a file that is no library; only the
// one lacking a help context brings a message. The extension counts in capitals too. The labels
// become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeTest,
    ::testing::Values(ProbeCase{"version22", "version22", "v22.plu", true, {}},
                      ProbeCase{"version23", "version23", "v23.plu", false, {}},
                      ProbeCase{"class3", "class3", "c3.plu", true, {}},
                      ProbeCase{"noHelpContext", "nohelp", "X.plu", false,
                                QStringLiteral("Plugin X.plu. Cannot load the library.")},
                      ProbeCase{"notALibrary", "", "junk.plu", false, {}},
                      ProbeCase{"upperCaseExtension", "answer1", "LOUD.PLU", true, {}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PluginLoader, SkipsAFolderNamedLikeAPlugin) {
    PluginFolder folder;
    folder.dir().mkdir("folder.plu");
    // Without a second argument the copy is named after the test library, here answer1.plu.
    folder.add("answer1");
    RecordingUi ui;
    EXPECT_EQ(fileNames(folder.load()), QStringList{QStringLiteral("answer1.plu")});
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST(PluginLoader, SortsByOrderWhateverTheFileNames) {
    // Runs with the names both ways round, so sorting by name would fail one of the two rounds.
    // The library with the higher order is added first each time.
    for (const auto& [low, high] : {std::pair{"a.plu", "z.plu"}, std::pair{"z.plu", "a.plu"}}) {
        PluginFolder folder;
        folder.add("order12100", high).add("answer1", low);
        const TPluginsList list = folder.load();
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.At(0).Order, 100);
        EXPECT_EQ(list.At(1).Order, 12100);
        EXPECT_EQ(list.At(0).FileName, QString::fromLatin1(low));
    }
}

TEST(PluginLoader, CopiesUnderTwoNamesAreBothListed) {
    PluginFolder folder;
    folder.add("answer1", "first.plu").add("answer1", "second.plu");
    // Both copies have the same order number, so their sequence is left open and the names are
    // sorted before comparing.
    QStringList names = fileNames(folder.load());
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("first.plu"), QStringLiteral("second.plu")}));
}

TEST(PluginLoader, FindingAgainStartsOver) {
    PluginFolder folder;
    folder.add("answer1");
    TPluginsList list = folder.load();
    // The same folder is searched into a filled list; appending would give 2.
    list.FindPlugins(folder.path());
    EXPECT_EQ(list.Count(), 1);
}

TEST(PluginLoader, ReleasesEveryLibraryAfterTheProbe) {
    PluginFolder folder;
    // One of the three is refused for its version, so this covers the release of refused libraries
    // as well as of listed ones.
    folder.add("answer1").add("version23").add("class3");
    const TPluginsList list = folder.load();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(AnyLibraryLoadedFrom(folder.path()));
    {
        const PluginLibrary held(list.PathOf(QStringLiteral("answer1.plu")));
        EXPECT_TRUE(AnyLibraryLoadedFrom(folder.path())); // the check itself sees a load
    }
    EXPECT_FALSE(AnyLibraryLoadedFrom(folder.path()));
}

} // namespace
} // namespace vst::test
