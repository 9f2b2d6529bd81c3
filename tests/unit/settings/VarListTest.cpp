/*
 * Checks two settings containers: a list of named variables whose names match without regard to
 * case, and a list of text lines kept in an INI section. The variable tests fill a TVarList and
 * read it back through its getters, and one looks straight at its memory, which plug-ins share.
 * The line tests compare the saved file's text and the loaded lines.
 */
#include "VarList.h"
#include "IniFile.h"
#include "IniStringList.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(VarList, LookupTrimsAndIgnoresCase) {
    TVarList list;
    list.AddVar(QStringLiteral("Option_web_port"), QStringLiteral("4999"), true, true);
    EXPECT_EQ(list.GetVarDef(QStringLiteral(" option_web_port "), QStringLiteral("1")),
              QStringLiteral("4999"));
    EXPECT_EQ(list.GetVar(QStringLiteral("\toption_WEB_port")), QStringLiteral("4999"));
    EXPECT_EQ(list.GetVar(QStringLiteral("missing")), TVarList::NotFound);
    EXPECT_EQ(TVarList::NotFound, QStringLiteral("``"));
}

TEST(VarList, ValuesAreTrimmedAndTheNotFoundMarkReadsAsMissing) {
    TVarList list;
    list.AddVar(QStringLiteral("a"), QStringLiteral("  abc  "), true, true);
    list.AddVar(QStringLiteral("b"), QStringLiteral("   "), true, true);
    // A value equal to the mark cannot be told from a missing variable, so GetVarDef gives the
    // default.
    list.AddVar(QStringLiteral("c"), QStringLiteral("``"), true, true);
    EXPECT_EQ(list.GetVar(QStringLiteral("a")), QStringLiteral("abc"));
    EXPECT_EQ(list.GetVar(QStringLiteral("b")), QString());
    EXPECT_EQ(list.GetVarDef(QStringLiteral("c"), QStringLiteral("default")),
              QStringLiteral("default"));
}

TEST(VarList, AddVarKeepsOrderAndSetsTheFlagEvenWhenTheValueIsKept) {
    TVarList list;
    list.AddVar(QStringLiteral("x"), QStringLiteral("1"), true, true);
    list.AddVar(QStringLiteral("y"), QStringLiteral("2"), true, true);
    // The name matches x after trimming, so no third entry appears. With both flags false the
    // value stays "1" while isSystem drops to 0.
    list.AddVar(QStringLiteral(" X"), QStringLiteral("new"), false, false);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.NameAt(0), QStringLiteral("x"));
    EXPECT_EQ(list.GetVar(QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(list.At(0)->isSystem, 0);
    list.AddVar(QStringLiteral("y"), QStringLiteral("3"), true, false);
    EXPECT_EQ(list.GetVar(QStringLiteral("y")), QStringLiteral("3"));
}

TEST(VarList, SetVarOnlyReplacesExistingValues) {
    TVarList list;
    list.AddVar(QStringLiteral("a"), QStringLiteral("1"), true, true);
    list.SetVar(QStringLiteral("A"), QStringLiteral("2"));
    list.SetVar(QStringLiteral("b"), QStringLiteral("3"));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetVar(QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(list.At(0)->isSystem, 1);
}

TEST(VarList, SharedLayoutHoldsLengthPrefixedUtf16) {
    TVarList list;
    list.AddVar(QStringLiteral("Name"), QStringLiteral("Wert \u00e4"), true, true);
    list.AddVar(QStringLiteral("Empty"), QString(), true, false);
    // Read the list the way a plug-in does: through the raw layout.
    struct RawList {
        const void* type;
        TVariable** items;
        std::int32_t count;
        std::int32_t capacity;
    };
    // RawList must repeat the member order and widths of TVarList, or this cast reads the wrong
    // words.
    const auto* raw = reinterpret_cast<const RawList*>(&list);
    ASSERT_EQ(raw->count, 2);
    const TVariable* first = raw->items[0];
    // The length counts UTF-16 units without the closing zero: "Wert ä" has six, with ä at index 5
    // and the zero at 6.
    EXPECT_EQ(BstrLength(first->value), 6u);
    EXPECT_EQ(first->value[5], 0x00e4);
    EXPECT_EQ(first->value[6], 0);
    // An empty value is a null pointer, so a reader of the raw layout has to allow for it.
    EXPECT_EQ(raw->items[1]->value, nullptr);
    // A value replaced by the other side with its own allocation is freed by ours.
    const VstChar text[] = {'o', 'k'};
    BstrFree(raw->items[0]->value);
    raw->items[0]->value = BstrAlloc(text, 2);
    EXPECT_EQ(list.GetVar(QStringLiteral("name")), QStringLiteral("ok"));
}

TEST(IniStringList, SavesWithTildesAndLoadsBack) {
    test::TempDir dir;
    IniFile ini(dir / "a.ini");
    const TIniStringList lines{QString(), QStringLiteral("   indented"), QStringLiteral("third")};
    lines.SaveToIni(ini, QStringLiteral("Text"));
    ini.Save();
    // The tilde marks where a line's text begins, so the empty line and the three leading blanks
    // come back unchanged.
    EXPECT_EQ(test::readFile(dir / "a.ini"), "[Text]\n0=~\n1=~   indented\n2=~third\n");
    TIniStringList loaded;
    loaded.LoadFromIni(IniFile(dir / "a.ini"), QStringLiteral("Text"));
    EXPECT_EQ(loaded, lines);
}

TEST(IniStringList, MissingKeyGivesAnEmptyLineAndEmptyListLeavesNoSection) {
    test::TempDir dir;
    const auto file = dir.write("a.ini", "[Text]\n0=~first\n2=~third\n");
    TIniStringList loaded;
    // Two keys give two lines: key 1 is missing and reads as empty, and the text under key 2 does
    // not come through. The section is found despite its case.
    loaded.LoadFromIni(IniFile(file), QStringLiteral("text"));
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("first"), QString()}));

    IniFile ini(file);
    TIniStringList().SaveToIni(ini, QStringLiteral("Text"));
    EXPECT_FALSE(ini.HasSection("Text"));
}

} // namespace
} // namespace vst
