#pragma once

#include <QSortFilterProxyModel>
#include <QTreeView>

#include <functional>

namespace vst {

// Sorts the rows of a list through its view's comparison; the sorted column's caption is
// left-aligned beside its arrow.
class ListSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using Compare = std::function<int(const QModelIndex& a, const QModelIndex& b)>;

    explicit ListSortProxy(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}
    void SetCompare(Compare compare) { compare_ = std::move(compare); }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    Compare compare_;
};

// The report-style list every table of the program uses: whole rows selected, sorted by
// a header click through the owner's comparison (the same column again toggles the
// direction), an arrow on the sorted column, and begin/move/end events of a column resize.
// Long texts (paths) are cut in the middle, so both ends stay readable, and a cut cell
// shows its whole text as a tool tip; the last column fills the width left.
class TQSListView : public QTreeView {
    Q_OBJECT
public:
    // Negative, zero or positive for two rows; given the cells of the sorted column.
    using CompareHandler = ListSortProxy::Compare;

    explicit TQSListView(QWidget* parent = nullptr);

    // The view sorts the model through its own proxy; selections and indexes of the
    // view are the proxy's (MapToSource gives the model's).
    void SetSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* SourceModel() const { return proxy_.sourceModel(); }
    QModelIndex MapToSource(const QModelIndex& viewIndex) const;
    QModelIndex MapFromSource(const QModelIndex& sourceIndex) const;
    // Replaces the standard comparison (owners that add rules call StandardCompare).
    void SetCompareHandler(CompareHandler handler);
    int StandardCompare(const QModelIndex& a, const QModelIndex& b);

    int ColumnToSort() const { return columnToSort_; }
    int OldColumnToSort() const { return oldColumnToSort_; }
    int NaprSort() const { return naprSort_; }
    void SetOldColumnToSort(int column) { oldColumnToSort_ = column; }
    void SetNaprSort(int direction) { naprSort_ = direction; }

    // A click on the header of the column: sorts by it, toggling the direction when it
    // is the column already sorted ascending.
    void HeaderClick(int column);
    // Sorts by the remembered column and direction (what a header click would give).
    void ApplySort(int column, int direction);
    // The cell's text does not fit its column.
    bool IsCut(const QModelIndex& viewIndex) const;

signals:
    void BeginColumnResize(int column, int width);
    void ColumnResize(int column, int width);
    void EndColumnResize(int column, int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void OnSectionResized(int column, int oldWidth, int newWidth);
    void ShowSortArrow();

    ListSortProxy proxy_;
    CompareHandler compare_;
    int columnToSort_ = 0;
    int oldColumnToSort_ = 0;
    int naprSort_ = 0;
    bool headerPressed_ = false;
    int resizingColumn_ = -1;
};

} // namespace vst
