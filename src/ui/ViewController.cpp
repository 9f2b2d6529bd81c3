/*
 * Lets several views take turns in one shared list widget, each with its own model, column widths,
 * sort order and commands. Enter loads these into the list and Leave reads them back, so one view
 * must leave before the next enters. LoadColumns and SaveColumns carry widths and sorting between
 * the members and the INI file. Subclasses supply the menus, the enable rules and the status
 * texts.
 */
#include "ViewController.h"

#include "TQSProgressBar.h"
#include "ui_TMainFormZEL1298765.h"

#include "AppCore.h"
#include "IniFile.h"
#include "ListCompare.h"

#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cmath>
#include <string>

namespace vst {

ViewController::ViewController(const MainViewParts& parts, QAbstractItemModel& model,
                               std::vector<int> widths, ColumnKeys keys, QList<QAction*> actions)
    : parts_(parts), model_(model), widths_(std::move(widths)), keys_(keys),
      actions_(std::move(actions)) {
    ShowOwnParts(false);
}

void ViewController::AddMenus(QMenuBar* bar, QWidget* window) {
    popup_ = new QMenu(window);
    barMenu_ = BuildMenus(bar, *popup_);
    // Uses the current state, so the menu is right whether it is built before or after Enter.
    barMenu_->menuAction()->setVisible(onScreen_);
}

void ViewController::ShowOwnParts(bool shown) {
    for (QAction* action : actions_) {
        action->setVisible(shown);
        // Hidden actions answer no keys; the enable rules set them when shown.
        action->setEnabled(shown);
    }
    // Null until AddMenus has run; the constructor already calls this method.
    if (barMenu_)
        barMenu_->menuAction()->setVisible(shown);
}

void ViewController::Enter() {
    onScreen_ = true;
    ShowOwnParts(true);
    TQSListView* list = parts_.Form.ListView;
    // The model goes in before the widths and sorting, which apply to its columns.
    list->SetSourceModel(&model_);
    for (int column = 0; column < int(widths_.size()); ++column)
        list->setColumnWidth(column, widths_[column]);
    ApplySort();
    Entered();
}

void ViewController::Leave() {
    // Must run while the list still shows this view's model, or another view's widths would be
    // stored.
    RememberColumns();
    ShowOwnParts(false);
    onScreen_ = false;
}

void ViewController::RememberColumns() {
    const TQSListView* list = parts_.Form.ListView;
    // Stops at the columns the list really has; widths beyond them keep their stored values.
    for (int column = 0; column < int(widths_.size()) && column < list->header()->count(); ++column)
        widths_[column] = list->columnWidth(column);
    TakeSortFromList();
}

void ViewController::TakeSortFromList() {
    sortColumn_ = parts_.Form.ListView->ColumnToSort();
    sortDirection_ = parts_.Form.ListView->NaprSort();
}

void ViewController::ApplySort() {
    parts_.Form.ListView->ApplySort(sortColumn_, sortDirection_);
}

// Reads keys such as "Column[3]". A missing width keeps its present value, a missing sort setting
// becomes 0. Only the members change; the list takes them over at the next Enter.
void ViewController::LoadColumns(const IniFile& ini) {
    const auto read = [&](const std::string& key, int fallback) {
        return int(ini.ReadInt("Form", key, fallback));
    };
    for (int column = 0; column < int(widths_.size()); ++column)
        widths_[column] = read(keys_.WidthPrefix + std::to_string(column) + "]", widths_[column]);
    sortColumn_ = read(keys_.SortColumn, 0);
    sortDirection_ = read(keys_.SortDirection, 0);
}

void ViewController::SaveColumns(IniFile& ini) {
    // The view on screen keeps its values in the list.
    if (onScreen_)
        RememberColumns();
    for (int column = 0; column < int(widths_.size()); ++column)
        ini.WriteInt("Form", keys_.WidthPrefix + std::to_string(column) + "]", widths_[column]);
    ini.WriteInt("Form", keys_.SortColumn, sortColumn_);
    ini.WriteInt("Form", keys_.SortDirection, sortDirection_);
}

void ViewController::UpdateActions() {
    parts_.Form.caSelectAll->setEnabled(parts_.Form.ListView->model()->rowCount() > 0);
    parts_.Form.caStop->setEnabled(parts_.Core.CanStop(TaskKey()));
    EnableActions(SelectedRows());
}

void ViewController::SelectionChanged() {
    UpdateActions();
    ShowSelection(SelectedRows());
}

int ViewController::Compare(const QModelIndex& a, const QModelIndex& b) {
    return parts_.Form.ListView->StandardCompare(a, b);
}

// Returns model rows in screen order. If rows 0, 1, 2 are displayed as 2, 0, 1, selecting 0 and 2
// gives 2, 0. The mapping uses model_, so the list must be showing this view.
QList<int> ViewController::SelectedRows() const {
    const TQSListView* list = parts_.Form.ListView;
    QList<int> rows;
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows << list->MapToSource(index).row();
    const auto position = [&](int row) { return list->MapFromSource(model_.index(row, 0)).row(); };
    std::sort(rows.begin(), rows.end(), [&](int a, int b) { return position(a) < position(b); });
    return rows;
}

void ViewController::ShowProgress(double progress, const QString& hint) {
    const int percent = int(std::lround(progress));
    // The percentage is filled in only where the hint has a place for it, since arg warns when
    // none is found: 41.6 with "Packing %1%" reads "Packing 42%".
    const QString text = hint.contains(QLatin1String("%1")) ? hint.arg(percent) : hint;
    parts_.ProgressBar.setValue(percent);
    parts_.ProgressBar.setFormat(text);
    parts_.ProgressBar.setTextVisible(true);
    parts_.ProgressBar.setToolTip(text);
    parts_.ProgressBar.show();
}

QString ViewController::Grouped(std::uint64_t bytes) {
    return GroupThousands(QString::number(bytes), u' ');
}

} // namespace vst
