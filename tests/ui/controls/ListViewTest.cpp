/*
 * Drives a sortable list with three rows through real mouse events and direct calls, and checks
 * the row order, the header's arrow, the resize signals and the tooltips. The fixture fills a
 * source model and hands it to the view, which shows the rows in its own sorted order. The tests
 * therefore read cells through the view's model and translate source indexes with MapFromSource.
 */
#include "TQSListView.h"

#include "WidgetsApp.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace vst {
namespace {

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setHorizontalHeaderLabels({"Name", "Size", "Count"});
        // The values tell number order from text order: as text "12 345" would come before "999",
        // and "20" before "3".
        const char* rows[][3] = {
            {"beta", "1 000", "3"}, {"Alpha", "999", "20"}, {"gamma", "12 345", "1"}};
        for (const auto& row : rows)
            model.appendRow(
                {new QStandardItem(row[0]), new QStandardItem(row[1]), new QStandardItem(row[2])});
        view.SetSourceModel(&model);
        view.resize(400, 200);
        view.show();
    }

    // Reads the column from top to bottom as the view orders it, not in the order the rows were
    // added.
    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            texts << view.model()->index(row, column).data().toString();
        return texts;
    }

    void ExpectArrow(int column, Qt::SortOrder order) {
        EXPECT_EQ(view.header()->sortIndicatorSection(), column);
        EXPECT_EQ(view.header()->sortIndicatorOrder(), order);
    }

    // Members are destroyed in reverse order: the view goes before the model it shows, and the
    // application guard goes last.
    test::WidgetsAppGuard app;
    QStandardItemModel model;
    TQSListView view;
};

TEST_F(ListViewTest, HeaderClicksSortAndToggleDirection) {
    // A new list counts as sorted ascending by column 0: a click there turns it round.
    view.HeaderClick(0);
    EXPECT_EQ(Column(0), QStringList({"gamma", "beta", "Alpha"}));
    ExpectArrow(0, Qt::DescendingOrder);

    // The clicks build on each other: a click on the sorted column turns the direction round, and
    // a click on another column starts ascending. The order is read from Count, whose values
    // differ in each row: 3 is beta, 20 is Alpha and 1 is gamma.
    const struct {
        int column;
        int napr;
        Qt::SortOrder arrow;
        QStringList order;
    } clicks[] = {
        {2, 0, Qt::AscendingOrder, {"1", "3", "20"}},
        {2, 1, Qt::DescendingOrder, {"20", "3", "1"}},
        {2, 0, Qt::AscendingOrder, {"1", "3", "20"}},
        {1, 0, Qt::AscendingOrder, {"20", "3", "1"}}, // 999, 1 000, 12 345 as numbers
        {1, 1, Qt::DescendingOrder, {"1", "3", "20"}},
    };
    for (const auto& click : clicks) {
        // Ten pixels into the section keeps the click off the divider, where it would start a
        // resize instead of a sort.
        QTest::mouseClick(view.header()->viewport(), Qt::LeftButton, {},
                          QPoint(view.header()->sectionViewportPosition(click.column) + 10, 5));
        EXPECT_EQ(view.ColumnToSort(), click.column);
        EXPECT_EQ(view.NaprSort(), click.napr);
        ExpectArrow(click.column, click.arrow);
        EXPECT_EQ(Column(2), click.order);
    }
}

TEST_F(ListViewTest, RememberedSortIsReappliedWithItsDirection) {
    // Direction 1 is descending: 12 345, 1 000, 999 gives gamma, beta, Alpha. Unlike a header
    // click, ApplySort takes the direction as given, so the second call on the same column does
    // not simply toggle it.
    view.ApplySort(1, 1);
    EXPECT_EQ(view.NaprSort(), 1);
    EXPECT_EQ(Column(0), QStringList({"gamma", "beta", "Alpha"}));
    view.ApplySort(1, 0);
    EXPECT_EQ(view.NaprSort(), 0);
    EXPECT_EQ(Column(0), QStringList({"Alpha", "beta", "gamma"}));
}

TEST_F(ListViewTest, ColumnResizeReportsBeginMoveEndAndKeepsTheArrow) {
    view.ApplySort(2, 1);
    QSignalSpy begin(&view, &TQSListView::BeginColumnResize);
    QSignalSpy move(&view, &TQSListView::ColumnResize);
    QSignalSpy end(&view, &TQSListView::EndColumnResize);
    QWidget* header = view.header()->viewport();
    // One pixel left of section 1 is the right edge of section 0, so pressing here grabs column 0
    // for resizing.
    const QPoint divider(view.header()->sectionViewportPosition(1) - 1, 5);
    QTest::mousePress(header, Qt::LeftButton, {}, divider);
    // The widths are set directly while the button is held, in place of mouse moves; the two
    // changes must give two ColumnResize signals.
    view.header()->resizeSection(0, 150);
    view.header()->resizeSection(0, 170);
    QTest::mouseRelease(header, Qt::LeftButton, {}, divider);
    ASSERT_EQ(begin.count(), 1);
    EXPECT_EQ(begin[0][0].toInt(), 0);
    EXPECT_EQ(move.count(), 2);
    ASSERT_EQ(end.count(), 1);
    // The second argument of the end signal is the final width, 170, not the 150 passed on the
    // way.
    EXPECT_EQ(end[0][1].toInt(), 170);
    ExpectArrow(2, Qt::DescendingOrder);
}

TEST_F(ListViewTest, OwnerComparisonReplacesTheStandardOne) {
    // An owner that keeps a row first whatever the direction, as the archive view's "...".
    model.insertRow(0, {new QStandardItem("..."), new QStandardItem(""), new QStandardItem("")});
    // The handler's answer is the final order: "..." gets -1 and stays on top although the sort is
    // descending. The other rows come out reversed, so StandardCompare already takes the direction
    // into account.
    view.SetCompareHandler([this](const QModelIndex& a, const QModelIndex& b) {
        const auto caption = [](const QModelIndex& i) { return i.siblingAtColumn(0).data(); };
        if (caption(a) == "..." || caption(b) == "...")
            return caption(a) == "..." ? -1 : 1;
        return view.StandardCompare(a, b);
    });
    view.ApplySort(0, 1);
    EXPECT_EQ(Column(0), QStringList({"...", "gamma", "beta", "Alpha"}));
}

TEST_F(ListViewTest, ACutCellShowsItsWholeTextAndTheLastColumnFillsTheList) {
    const QString path = "/home/ann/Archives/Documents in a long folder/Documents24-05.zip";
    model.appendRow({new QStandardItem(path), new QStandardItem("7"), new QStandardItem("8")});
    view.setColumnWidth(0, 120);
    // The new row is number 3 in the source model, but sorting may show it elsewhere, so its
    // indexes are mapped before use.
    const QModelIndex cut = view.MapFromSource(model.index(3, 0));
    const QModelIndex whole = view.MapFromSource(model.index(3, 1));
    EXPECT_TRUE(view.IsCut(cut));
    EXPECT_FALSE(view.IsCut(whole));
    // Sends the tooltip event straight to the viewport, so the test does not depend on the hover
    // delay or the real pointer.
    const auto hover = [&](const QModelIndex& index) {
        const QPoint at = view.visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
    };
    hover(cut);
    EXPECT_EQ(QToolTip::text(), path);
    // Removes the first tip, so that it is not mistaken for an answer to the second hover.
    QToolTip::hideText();
    hover(whole);
    EXPECT_NE(QToolTip::text(), "7");
    EXPECT_EQ(view.textElideMode(), Qt::ElideMiddle);

    const QHeaderView* header = view.header();
    // The right edge of the last section must meet the viewport's edge, even after column 0 was
    // given a fixed width.
    EXPECT_EQ(header->sectionViewportPosition(2) + header->sectionSize(2),
              view.viewport()->width());
}

} // namespace
} // namespace vst
