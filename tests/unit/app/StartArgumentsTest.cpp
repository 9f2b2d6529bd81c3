/*
 * Runs a table of argument lists through ParseStartArguments and compares both flags and the
 * leftovers. The lists hold no program name.
 */
#include "StartArguments.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(StartArguments, OnlyTheExactSwitchHidesAndTheRestIsWarnedAbout) {
    struct Case {
        QStringList arguments;
        bool hide;
        bool headless;
        QStringList notUnderstood;
    };
    // Letter case and blanks count, so "/HIDE" and "/hide " are leftovers, which keep their given
    // order. The known switches work in either order, and a leftover beside them does not cancel
    // them.
    const Case cases[] = {
        {{}, false, false, {}},
        {{"/hide"}, true, false, {}},
        {{"/HIDE"}, false, false, {"/HIDE"}},
        {{"/Hide", "--headless"}, false, true, {"/Hide"}},
        {{"--headless", "/hide"}, true, true, {}},
        {{"--bogus", "-x", "file.txt"}, false, false, {"--bogus", "-x", "file.txt"}},
        {{"hide", "/hide "}, false, false, {"hide", "/hide "}},
    };
    for (const Case& c : cases) {
        const StartArguments parsed = ParseStartArguments(c.arguments);
        EXPECT_EQ(parsed.Hide, c.hide) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.Headless, c.headless) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.NotUnderstood, c.notUnderstood) << c.arguments.join(' ').toStdString();
    }
}

} // namespace
} // namespace vst
