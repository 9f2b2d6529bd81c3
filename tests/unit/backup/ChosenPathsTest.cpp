/*
 * Checks which stored paths a restore takes for a list of chosen paths. An empty list takes
 * everything, and slashes at either end of a choice make no difference. Matching goes by whole
 * path components, so home/ann does not take home/ann2/a.txt. Choosing a file does not take the
 * folder above it.
 */
#include "RestorePoint.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(ChosenPaths, AChosenPathTakesItselfAndWhatIsBelowIt) {
    const struct {
        const char* path;
        std::vector<std::string> chosen;
        bool taken;
    } cases[] = {
        {"home/ann/a.txt", {}, true},
        {"home/ann/a.txt", {"home/ann/a.txt"}, true},
        {"home/ann/a.txt", {"/home/ann/a.txt"}, true},
        {"home/ann/a.txt", {"home/ann"}, true},
        {"home/ann/a.txt", {"/home/ann/"}, true},
        {"home/ann/", {"home/ann"}, true},
        {"home/ann/a.txt", {"/"}, true},
        {"home/ann/a.txt", {"home/an"}, false},
        {"home/ann2/a.txt", {"home/ann"}, false},
        {"home/ann/a.txt.bak", {"home/ann/a.txt"}, false},
        {"home/ann/a.txt", {"home/ann/a.txt/"}, true},
        {"home/ann/a.txt", {"home/bob", "home/ann/a.txt"}, true},
        {"home/ann", {"home/ann/a.txt"}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& choice : c.chosen)
            shown += choice + ' ';
        // The message names the path and its choices, since all cases share this line.
        EXPECT_EQ(IsChosen(c.path, c.chosen), c.taken) << c.path << " among " << shown;
    }
}

} // namespace
} // namespace vst
