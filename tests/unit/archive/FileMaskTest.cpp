/*
 * Checks two matchers that treat the same text differently. MatchesMask knows sets in brackets and
 * takes dots literally, while MatchesSearchWildcard takes brackets literally and lets a final ".*"
 * match a name without a dot. Both ignore letter case.
 */
#include "FileMask.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

struct MaskCase {
    const char* text;
    const char* mask;
    bool matches;
};

TEST(FileMask, MatchesLikeTheToolkit) {
    // An empty text matches "*", but an empty mask does not match "x"; "?" needs exactly one
    // character, so "a?c" rejects "ac".
    const MaskCase cases[] = {
        {"report.DOC", "*.doc", true},
        {"/data/sub/a.tmp", "*.tmp", true}, // "*" crosses separators
        {"a.tmp.txt", "*.tmp", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"b.txt", "[a-c].txt", true},
        {"d.txt", "[a-c].txt", false},
        {"d.txt", "[!a-c].txt", true},
        {"B.TXT", "[ab].txt", true},
        {"", "*", true},
        {"x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.text, c.mask), c.matches) << c.text << " ~ " << c.mask;
}

TEST(FileMask, MalformedSetRaisesWithPosition) {
    try {
        MatchesMask("abc", "ab[c");
        // Without this a call that returned normally would let the test pass.
        FAIL() << "no exception";
    } catch (const InvalidMaskError& e) {
        EXPECT_STREQ(e.what(), "'ab[c' is an invalid mask at (3)");
    }
}

TEST(FileMask, SearchWildcardsTreatStarDotStarAsEverything) {
    // "make*.*" accepts "Makefile", yet "*.doc" still rejects "notes.txt": only the ".*" ending is
    // lenient.
    const MaskCase cases[] = {
        {"README", "*.*", true},       {"a.b", "*.*", true},
        {"Makefile", "make*.*", true}, {"notes.txt", "*.TXT", true},
        {"notes.txt", "*.doc", false}, {"[x].txt", "[x].txt", true}, // no sets in directory search
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesSearchWildcard(c.text, c.mask), c.matches) << c.text << " ~ " << c.mask;
}

} // namespace
} // namespace vst
