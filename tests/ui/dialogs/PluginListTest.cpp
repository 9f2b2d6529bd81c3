/*
 * Checks the plug-in list dialog against folders filled with test plug-ins. PluginFolder gathers
 * the files and load() turns them into the list the dialog is built from; the tests then read the
 * rows back through the tree view's model. The version formatting is static and is tested without
 * a window.
 */
#include "TSetPlugForm.h"

#include "PluginTestSupport.h"
#include "WidgetsApp.h"

#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(PluginListTest, VersionInTenths) {
    // The last digit is the part after the point, and a zero there is dropped: 105 gives "10.5",
    // 20 gives "2", not "2.0".
    const struct {
        int tenths;
        const char* text;
    } cases[] = {{22, "2.2"}, {20, "2"}, {7, "0.7"}, {0, "0"}, {105, "10.5"}};
    for (const auto& c : cases)
        EXPECT_EQ(TSetPlugForm::VersionText(c.tenths), c.text) << c.tenths;
}

TEST(PluginListTest, ListsEveryPluginSortedByName) {
    test::EnsureWidgetsApp();
    test::PluginFolder folder;
    // Added out of name order, so the sorted rows cannot come from the order of adding.
    folder.add("class3").add("class1").add("answer1");
    const TPluginsList plugins = folder.load();
    TSetPlugForm dialog(plugins);
    dialog.show();
    const QAbstractItemModel* rows = dialog.findChild<QTreeView*>("LVP")->model();
    // Stops the test on a wrong count, before the loop reads rows that do not exist.
    ASSERT_EQ(rows->rowCount(), 3);
    const QStringList expected[] = {{"answer1", "2.2", "4", "100", "answer1.plu"},
                                    {"class1", "2.2", "1", "100", "class1.plu"},
                                    {"class3", "2.2", "3", "100", "class3.plu"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(rows->index(row, column).data().toString(), expected[row][column]);
    dialog.findChild<QPushButton*>("Close")->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(PluginListTest, EmptyWithoutPlugins) {
    test::EnsureWidgetsApp();
    test::PluginFolder folder;
    const TPluginsList plugins = folder.load();
    TSetPlugForm dialog(plugins);
    dialog.show();
    EXPECT_EQ(dialog.findChild<QTreeView*>("LVP")->model()->rowCount(), 0);
}

} // namespace
} // namespace vst
