/*
 * Sorts a table through a proxy model and reports column resizing done with the mouse.
 * HeaderClick, which ApplySort also goes through, sets the column and direction and makes the
 * proxy compare its rows again, by the owner's handler or StandardCompare. The proxy itself is
 * told to sort ascending each time: descending comes from swapping the two texts in
 * StandardCompare, so a handler that does not call it has to heed NaprSort itself.
 */
#include "TQSListView.h"

#include "ListCompare.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace vst {

QVariant ListSortProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal && section == sortColumn())
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool ListSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return compare_ && compare_(left, right) < 0;
}

TQSListView::TQSListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree view's own sorting stays off, as it would sort on a header click by itself, without
    // regard to naprSort_.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    setTextElideMode(Qt::ElideMiddle);
    header()->setStretchLastSection(true);
    header()->viewport()->installEventFilter(this);
    proxy_.setDynamicSortFilter(true);
    SetCompareHandler({});
    // The view keeps this one model; SetSourceModel changes only what lies beneath the proxy, so
    // the view's selection model stays.
    QTreeView::setModel(&proxy_);
    connect(header(), &QHeaderView::sectionClicked, this, &TQSListView::HeaderClick);
    connect(header(), &QHeaderView::sectionResized, this, &TQSListView::OnSectionResized);
}

void TQSListView::SetSourceModel(QAbstractItemModel* model) {
    proxy_.setSourceModel(model);
}

QModelIndex TQSListView::MapToSource(const QModelIndex& viewIndex) const {
    return proxy_.mapToSource(viewIndex);
}

QModelIndex TQSListView::MapFromSource(const QModelIndex& sourceIndex) const {
    return proxy_.mapFromSource(sourceIndex);
}

void TQSListView::SetCompareHandler(CompareHandler handler) {
    compare_ = std::move(handler);
    // compare_ is read at each comparison, so an empty handler falls back to the standard one.
    // Setting a handler does not itself reorder the rows.
    proxy_.SetCompare([this](const QModelIndex& a, const QModelIndex& b) {
        return compare_ ? compare_(a, b) : StandardCompare(a, b);
    });
}

int TQSListView::StandardCompare(const QModelIndex& a, const QModelIndex& b) {
    oldColumnToSort_ = columnToSort_;
    const QVariant cellA = a.data(Qt::DisplayRole);
    const QVariant cellB = b.data(Qt::DisplayRole);
    if (!cellA.isValid() || !cellB.isValid())
        return 0;
    const QString& first = naprSort_ ? cellB.toString() : cellA.toString();
    const QString& second = naprSort_ ? cellA.toString() : cellB.toString();
    return a.column() == 0 ? CompareCaptions(first, second) : ListCompareValues(first, second);
}

void TQSListView::HeaderClick(int column) {
    // With column 2 sorted ascending (0), a click on 2 gives 1 and the next gives 0 again; a click
    // on column 3 then starts at 0.
    naprSort_ = (column == oldColumnToSort_ && naprSort_ == 0) ? 1 : 0;
    columnToSort_ = column;
    ShowSortArrow();
    proxy_.sort(column, Qt::AscendingOrder);
    // On a toggle the column and order given to sort() are the same as before, and it then does
    // nothing; invalidate() is what applies the new direction.
    proxy_.invalidate();
    // An empty list makes no comparison, yet the next click must still toggle.
    oldColumnToSort_ = column;
}

void TQSListView::ApplySort(int column, int direction) {
    // HeaderClick toggles, so the opposite is stored first: direction 0 stores 1, which the click
    // turns into 0 (ascending); another value stores 0, which becomes 1.
    naprSort_ = direction ? 0 : 1;
    oldColumnToSort_ = column;
    HeaderClick(column);
}

void TQSListView::ShowSortArrow() {
    header()->setSortIndicator(columnToSort_, naprSort_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TQSListView::OnSectionResized(int column, int oldWidth, int newWidth) {
    // The first section resized after a press is taken as the dragged one, and others that change
    // with it, such as the stretched last one, send nothing. A drag from 100 to 103 sends
    // BeginColumnResize with 100, then ColumnResize with 103.
    if (headerPressed_ && resizingColumn_ < 0) {
        resizingColumn_ = column;
        emit BeginColumnResize(column, oldWidth);
    }
    if (resizingColumn_ == column)
        emit ColumnResize(column, newWidth);
}

bool TQSListView::IsCut(const QModelIndex& viewIndex) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(viewIndex);
    return itemDelegateForIndex(viewIndex)->sizeHint(option, viewIndex).width() >
           option.rect.width();
}

bool TQSListView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QTreeView::viewportEvent(event);
    // A tool tip of the row's own (the model's) comes first.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid() || !IsCut(index))
        return QTreeView::viewportEvent(event);
    QToolTip::showText(help->globalPos(), index.data().toString(), viewport(), visualRect(index));
    return true;
}

bool TQSListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            headerPressed_ = true;
            resizingColumn_ = -1;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            headerPressed_ = false;
            // A press and release without a resize leaves -1 here, so a plain click sends no end
            // event.
            if (resizingColumn_ >= 0) {
                const int column = std::exchange(resizingColumn_, -1);
                emit EndColumnResize(column, header()->sectionSize(column));
                ShowSortArrow();
            }
        }
    }
    return QTreeView::eventFilter(watched, event);
}

} // namespace vst
