/*
 * Loads, changes and saves the options of the [System] section and checks what the typed getters
 * make of the stored strings. Values are kept as text and interpreted on reading, so bad text
 * shows up as a default in the getter. Saving merges the options into the file that is there, and
 * it seals the monitor password on the way. Tests that touch a file or a key run inside an
 * isolated home.
 */
#include "Options.h"
#include "IniFile.h"
#include "IsolatedHome.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vst {
namespace {

TEST(Options, DefaultsWhenTheFileOrSectionIsMissing) {
    test::IsolatedHome home;
    OptionsList options;
    // Loading a file that does not exist is no error and leaves the defaults in force.
    options.Load(home.data() + QStringLiteral("/vst.ini"));
    EXPECT_FALSE(options.WebEnabled());
    EXPECT_EQ(options.WebPort(), 4999);
    EXPECT_EQ(options.WebPassword(), QString());
    // These two defaults hold for a missing option only. A stored value that is no number gives
    // Skip and priority 3 instead.
    EXPECT_EQ(options.RunErrorPolicy(), ErrorPolicy::Query);
    EXPECT_EQ(options.Priority(), 0);
    EXPECT_EQ(options.LogSizeLimit(), 2500);
    EXPECT_TRUE(options.ShowIcon());
    EXPECT_FALSE(options.TemplatesDisabled());
    EXPECT_FALSE(options.HintsDisabled());
}

TEST(Options, ReadsStoredFormsAndFallsBackOnBadNumbers) {
    test::IsolatedHome home;
    const auto file = home.dir().write(
        "data/vst.ini", "[System]\nOption_web_enable=1\nOption_web_port=abc\n"
                        "Option_is_error=3\nOption_priority=9\nOption_size_protocol=-4\n"
                        "Option_tpl_disable=-1\nOption_hint_disable=1\n");
    OptionsList options;
    options.Load(QString::fromStdString(file.string()));
    EXPECT_TRUE(options.WebEnabled());
    // Neither text nor a negative number is taken: port "abc" gives 4999, and size -4 gives 2500
    // below.
    EXPECT_EQ(options.WebPort(), 4999);
    EXPECT_EQ(options.RunErrorPolicy(), ErrorPolicy::Retry);
    EXPECT_EQ(options.Priority(), 3); // out of range: normal
    EXPECT_EQ(options.LogSizeLimit(), 2500);
    EXPECT_FALSE(options.TemplatesDisabled()); // only exactly "1" disables
    EXPECT_TRUE(options.HintsDisabled());
}

TEST(Options, ShowIconReadsTruthValues) {
    // "-1" counts as true for this option, unlike the template switch, which takes "1" alone.
    const std::pair<const char*, bool> cases[] = {{"-1", true},   {"1", true},  {"True", true},
                                                  {"tRUE", true}, {"0", false}, {"False", false}};
    for (const auto& [stored, shown] : cases) {
        // Works in memory alone, so no isolated home is needed.
        OptionsList options;
        options.Set(opt::ShowIcon, QString::fromLatin1(stored));
        EXPECT_EQ(options.ShowIcon(), shown) << stored;
    }
}

TEST(Options, ThreadsAreOnePerCoreUnlessAWholeNumberUpTo256IsStored) {
    // 0 stands for one thread per core. Negative numbers and text fall back to it, while 1000 is
    // cut down to 256. The null pointer marks the case where nothing is stored, which must not be
    // passed to Set().
    const std::pair<const char*, unsigned> cases[] = {{nullptr, 0}, {"0", 0},      {"3", 3},
                                                      {"-2", 0},    {"1000", 256}, {"many", 0}};
    for (const auto& [stored, threads] : cases) {
        OptionsList options;
        if (stored)
            options.Set(opt::Threads, QString::fromLatin1(stored));
        EXPECT_EQ(options.Threads(), threads) << (stored ? stored : "missing");
    }
}

TEST(Options, SaveKeepsUnknownKeysAndOrderAndProtectsThePassword) {
    test::IsolatedHome home;
    const auto file =
        home.dir().write("data/vst.ini", "[System]\nOption_web_port=4999\nPlugin_key=kept\n"
                                         "Option_web_password=plain secret\n[Form]\nLeft=10\n");
    const QString path = QString::fromStdString(file.string());
    OptionsList options;
    options.Load(path);
    EXPECT_EQ(options.WebPassword(), QStringLiteral("plain secret")); // older plain form reads
    options.Set(opt::WebPort, QStringLiteral("5000"));
    options.Set(opt::ShowIcon, QStringLiteral("0"));
    options.Save(path);

    const std::string text = test::readFile(file);
    // The password was not set in this test, yet saving replaces its old plain form with a sealed
    // one.
    EXPECT_EQ(text.find("plain secret"), std::string::npos);
    const IniFile ini(file);
    // Changed options stay at their place, the unknown key is kept, and the new option goes to the
    // end of the section.
    EXPECT_EQ(ini.Keys("System"),
              (std::vector<std::string>{"Option_web_port", "Plugin_key", "Option_web_password",
                                        "Option_show_icon"}));
    EXPECT_EQ(ini.ReadString("System", "Option_web_port"), "5000");
    EXPECT_EQ(ini.ReadString("Form", "Left"), "10");

    OptionsList reloaded;
    reloaded.Load(path);
    EXPECT_EQ(reloaded.WebPassword(), QStringLiteral("plain secret"));
    // Option names are looked up without regard to case, and unknown keys can be read like the
    // others.
    EXPECT_EQ(reloaded.Get(QStringLiteral("plugin_key")), QStringLiteral("kept"));
}

// Any value but the listed indexes: a normal priority, and a failed file is ignored.
TEST(Options, PriorityAndErrorPolicyOutsideTheirRanges) {
    // Each string is stored for both options. "6" is still a valid priority but no listed policy,
    // so it gives 6 and Skip; "7" is outside both ranges and gives 3 and Skip. An empty stored
    // value is treated as bad text, not as missing.
    const std::tuple<const char*, int, ErrorPolicy> cases[] = {
        {"0", 0, ErrorPolicy::Query}, {"1", 1, ErrorPolicy::Stop},   {"3", 3, ErrorPolicy::Retry},
        {"4", 4, ErrorPolicy::Skip},  {"6", 6, ErrorPolicy::Skip},   {"7", 3, ErrorPolicy::Skip},
        {"-1", 3, ErrorPolicy::Skip}, {"abc", 3, ErrorPolicy::Skip}, {"", 3, ErrorPolicy::Skip}};
    for (const auto& [stored, priority, policy] : cases) {
        OptionsList options;
        options.Set(opt::Priority, QString::fromLatin1(stored));
        options.Set(opt::IsError, QString::fromLatin1(stored));
        EXPECT_EQ(options.Priority(), priority) << stored;
        EXPECT_EQ(options.RunErrorPolicy(), policy) << stored;
    }
}

// A monitor password sealed under a lost key refuses every login (it reads as empty, which
// the monitor never accepts) and is kept in the file until a new one is set.
TEST(Options, UnreadableMonitorPasswordIsKeptAndGivesNoPassword) {
    test::IsolatedHome home;
    // Has the prefix and valid Base64 behind it, so it is recognised as sealed, but it was not
    // made with any key and cannot be opened.
    const std::string sealed = "vstsealed1:" + QByteArray(60, 'x').toBase64().toStdString();
    const auto file =
        home.dir().write("data/vst.ini", "[System]\nOption_web_password=" + sealed + "\n");
    const QString path = QString::fromStdString(file.string());
    OptionsList options;
    options.Load(path);
    EXPECT_TRUE(options.WebPasswordUnreadable());
    EXPECT_EQ(options.WebPassword(), QString());
    // The stored text must be written back unchanged. Saving what WebPassword() returns would
    // replace it with an empty password.
    options.Save(path);
    EXPECT_EQ(IniFile(file).ReadString("System", "Option_web_password"), sealed);

    // Setting a new password ends the unreadable state, so the next save seals "fresh" in place of
    // the old text.
    options.Set(opt::WebPassword, QStringLiteral("fresh"));
    EXPECT_FALSE(options.WebPasswordUnreadable());
    options.Save(path);
    OptionsList reloaded;
    reloaded.Load(path);
    EXPECT_EQ(reloaded.WebPassword(), QStringLiteral("fresh"));
}

} // namespace
} // namespace vst
