/*
 * Drives the main list while it shows tasks: it builds the menus, switches commands by the
 * selection and writes the status bar and tool tips. ViewController calls in through the
 * overrides, and selected rows lead through the model to keys or tasks. Progress snapshots reach
 * ShowStatus, which displays one run or, when there is none, the newest archive of the first
 * selected task. Status bar panel 0 names the selection and panel 1 the newest archive; panel 2
 * holds archive totals or run counts, with runShown_ telling which.
 */
#include "TaskViewController.h"

#include "Icons.h"
#include "MenuItem.h"
#include "RunProgressText.h"
#include "TQSProgressBar.h"
#include "ui_TMainFormZEL1298765.h"

#include "AppCore.h"
#include "ArchiveNaming.h"
#include "FileCountSize.h"
#include "LocaleFormat.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>

namespace vst {

namespace {

QVariant taskIcon(TaskTableModel::State state) {
    switch (state) {
    case TaskTableModel::State::Running:
        return Icons::Get(QStringLiteral("state-running"));
    case TaskTableModel::State::Failed:
        return Icons::Get(QStringLiteral("state-failed"));
    case TaskTableModel::State::NeverRan:
        return Icons::Get(QStringLiteral("state-never"));
    case TaskTableModel::State::Idle:
        return Icons::Get(QStringLiteral("state-success"));
    }
    // Reached only by a value outside the cases above; the invalid QVariant stands for no icon.
    return {};
}

} // namespace

// The base constructor gets model_ before that member is constructed, so it may keep the reference
// but must not call the model. The five widths are the starting values for columns 0 to 4, and the
// action list names the commands that are hidden with this view.
TaskViewController::TaskViewController(const MainViewParts& parts)
    : ViewController(parts, model_, {165, 82, 191, 119, 114},
                     {"Column[", "ColumnToSortTask", "NaprSortTask"},
                     {parts.Form.newTask, parts.Form.run, parts.Form.caExtract, parts.Form.editTask,
                      parts.Form.copyTask, parts.Form.delTask, parts.Form.caChPassword}),
      model_(parts.Core) {
    model_.SetDecoration(taskIcon);
}

// Fills the popup it is given and returns the menu bar's menu, which AddMenus keeps in order to
// show and hide it with the view. Both menus hold the same QAction objects, so enabling a command
// once changes it in both.
QMenu* TaskViewController::BuildMenus(QMenuBar* bar, QMenu& popup) {
    Ui::TMainFormZEL1298765& form = parts_.Form;
    // Both menus list the task commands alike.
    const auto addTaskCommands = [&form](QMenu* target) {
        AddMenuItems(target, {{form.newTask, "Create task..."},
                              {form.copyTask, "Duplicate"},
                              {form.editTask, "Properties..."},
                              {form.delTask, "Delete..."}});
    };
    QMenu* menu = bar->addMenu(QStringLiteral("T&ask"));
    AddMenuItems(menu, {{form.run, "Backup"},
                        {form.caStop, "Stop"},
                        {form.caExtract, "Restore backup"},
                        {nullptr, nullptr}});
    addTaskCommands(menu);
    AddMenuItems(menu, {{nullptr, nullptr}, {form.exit, "Exit"}});

    popup.setObjectName(QStringLiteral("PopupMenuTasks"));
    AddMenuItems(&popup, {{form.caSelectAll, "Select All"},
                          {nullptr, nullptr},
                          {form.run, "Backup"},
                          {form.caStop, "Stop"},
                          {form.caExtract, "Restore backup..."},
                          {nullptr, nullptr}});
    addTaskCommands(&popup);
    AddMenuItems(&popup, {{nullptr, nullptr}, {form.caChPassword, "Change password..."}});
    return menu;
}

void TaskViewController::Entered() {
    // Archives deleted or made while the other view was open show in the rows.
    model_.Refresh();
}

void TaskViewController::Activate() {
    emit ArchivesRequested();
}

QStringList TaskViewController::SelectedKeys() const {
    QStringList keys;
    // The list widget is shared between views. While another view's model is in it, its selected
    // rows would be mistaken for task rows here.
    if (OnScreen())
        for (int row : SelectedRows())
            keys << model_.KeyAt(row);
    return keys;
}

TTask* TaskViewController::FirstSelectedTask() const {
    const QStringList keys = SelectedKeys();
    return keys.isEmpty() ? nullptr : parts_.Core.FindTask(keys.first());
}

void TaskViewController::SelectRow(const QString& key) {
    // A row of the model, not of the screen: the list may be sorted, so it is mapped before it is
    // selected. A negative row means the key is unknown.
    const int row = model_.RowOfKey(key);
    if (row < 0 || !OnScreen())
        return;
    TQSListView* list = parts_.Form.ListView;
    const QModelIndex index = list->MapFromSource(model_.index(row, 0));
    // Replaces the old selection with the whole row. SelectedRows counts only rows selected across
    // all columns, so selecting a single cell would not register.
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    list->scrollTo(index);
    if (list->window()->isVisible())
        list->setFocus();
    ApplySort();
}

// Restore, properties, backup and password act on exactly one task; delete and duplicate on one or
// more. With three tasks selected, only the latter two and the create command stay enabled. Stop
// and Select All are set by UpdateActions, which calls this.
void TaskViewController::EnableActions(const QList<int>& selected) {
    Ui::TMainFormZEL1298765& form = parts_.Form;
    const bool one = selected.size() == 1;
    for (QAction* action : {form.caExtract, form.editTask, form.run, form.caChPassword})
        action->setEnabled(one);
    for (QAction* action : {form.delTask, form.copyTask})
        action->setEnabled(!selected.isEmpty());
    form.newTask->setEnabled(true);
}

// Takes model rows in screen order, so rows.first() is the topmost selected task. Panel 1 is left
// to ShowStatus.
void TaskViewController::ShowSelection(const QList<int>& rows) {
    TQSStatusBar* status = parts_.Form.StatusBar;
    if (rows.isEmpty()) {
        // Totals of tasks no longer selected would read as today's.
        status->SetPanelText(0, {});
        status->SetPanelText(2, {});
        return;
    }
    TTask* task = model_.TaskAt(rows.first());
    status->SetPanelText(0, rows.size() == 1
                                ? QStringLiteral("Task: %1").arg(task->TaskName)
                                : QStringLiteral("Selected %1 tasks").arg(rows.size()));
    // The picker lists the task view's rows in the same order.
    parts_.Form.SelTask->setCurrentIndex(rows.first());
    // While a run shows, the last panel is its progress (its row changes with every file).
    if (runShown_)
        return;
    // CountFiles counts one folder afresh on each call: the sum is ours.
    std::uint64_t bytes = 0;
    std::uint64_t count = 0;
    for (int row : rows) {
        const TTask* selected = model_.TaskAt(row);
        TFileCountSize archives;
        CountFiles(selected->TargetPath, ArchiveMask(selected->ArcName, selected->DTFormat),
                   archives);
        // Archives are added up task by task: 3 files for one task and 2 for another give 5. Files
        // matching the masks of two selected tasks count twice.
        bytes += archives.TotalSize;
        count += archives.Count;
    }
    // With no archive at all, the panel shows where the first selected task would put them.
    status->SetPanelText(
        2, count > 0 ? QStringLiteral("Total %1 bytes in %2 files").arg(Grouped(bytes)).arg(count)
                     : task->TargetPath);
}

// Returns the selected task's run, or else the first in the map's key order, and sets key to
// match. With runs for "Docs" and "Mail" while "Photos" is selected, the result is the run of
// "Docs". The pointer leads into progress, so it must not outlive that snapshot. Null means
// nothing runs; key then stays the selected task's.
const RunProgress* TaskViewController::ShownRun(const ProgressSnapshot& progress,
                                                QString& key) const {
    key = TaskKey();
    auto run = progress.Runs.find(key);
    if (run == progress.Runs.end())
        run = progress.Runs.begin();
    if (run == progress.Runs.end())
        return nullptr;
    key = run->first;
    return &run->second;
}

void TaskViewController::ShowRun(const QString& key, const RunProgress& run) {
    // The bar says the phase; the panel beside it what was counted, and whose run it is
    // when another task is selected.
    ShowProgress(ShownPercent(run), RunPhaseText(run));
    const QString counts = RunCountsText(run);
    // The two-argument form of arg fills both places in one pass, so a "%2" inside a task name is
    // not taken for a placeholder.
    parts_.Form.StatusBar->SetPanelText(
        2, key == TaskKey() ? counts : QStringLiteral("%1: %2").arg(key, counts));
}

// Called with each progress snapshot. While a run shows, runShown_ keeps ShowSelection from
// overwriting panel 2. When no run is left, the flag must be cleared before ShowSelection is
// called, or that would return before writing the totals.
void TaskViewController::ShowStatus(const ProgressSnapshot& progress) {
    // Kept for ShowToolTip, which gets no snapshot. An empty snapshot clears it, so finished runs
    // vanish from the tips.
    runs_ = progress.Runs;
    QString key;
    if (const RunProgress* run = ShownRun(progress, key)) {
        parts_.Form.StatusBar->SetPanelText(1, {});
        ShowRun(key, *run);
        runShown_ = true;
        return;
    }
    // The run ended: the panel shows the selection's totals again.
    if (std::exchange(runShown_, false))
        ShowSelection(SelectedRows());
    // The newest archive is looked up on every call without a run, whereas the totals above are
    // recounted only when a run has just ended.
    const TTask* task = FirstSelectedTask();
    parts_.ProgressBar.hide();
    parts_.Form.StatusBar->SetPanelText(1, task ? NewestArchiveText(*task) : QString());
}

QString TaskViewController::NewestArchiveText(const TTask& task) {
    TFileCountSize newest;
    FindNewest(task.TargetPath, ArchiveMask(task.ArcName, task.DTFormat), newest);
    if (newest.Count == 0)
        return {};
    return QStringLiteral("%1 bytes, %2")
        .arg(Grouped(newest.TotalSize), FormatDateTime(newest.NewestDate));
}

QString TaskViewController::TaskTip(const TTask& task) const {
    QStringList lines = {QStringLiteral("About task: "),
                         QStringLiteral("Title: ") + task.ArcName,
                         QStringLiteral("Date format: ") + DateSuffix(task.DTFormat),
                         QStringLiteral("Backup directory: ") + task.TargetPath,
                         QStringLiteral("Limit, Mb: %1").arg(task.MaxSize),
                         QStringLiteral("Compression level: %1").arg(task.CompressionLevel)};
    // Adds the first entry of a list, with "..." when there are more: three includes starting with
    // "/home/docs" give "Include: /home/docs...". An empty list adds no line.
    const auto firstOf = [&](const char* caption, const TIniStringList& list) {
        if (!list.isEmpty())
            lines << QString::fromLatin1(caption) + list.first() +
                         (list.size() > 1 ? QStringLiteral("...") : QString());
    };
    firstOf("Include: ", task.Include);
    firstOf("Exclude: ", task.Exclude);
    firstOf("Copy to: ", task.CopyTo);
    return lines.join(u'\n');
}

// Chooses between the run's progress, the task's description and no tip. The progress tip on the
// Status cell appears even when hints are disabled.
bool TaskViewController::ShowToolTip(const QHelpEvent& event) {
    TQSListView* list = parts_.Form.ListView;
    const QModelIndex index = list->indexAt(event.pos());
    const QModelIndex source = list->MapToSource(index);
    const TTask* task = index.isValid() ? model_.TaskAt(source.row()) : nullptr;
    // Without a task this is the end iterator, so the test below also covers an empty part of the
    // list.
    const auto run = task ? runs_.find(task->TaskName) : runs_.end();
    // The Status cell keeps its short text; its tip tells the phase and the counts.
    if (run != runs_.end() && source.column() == TaskTableModel::Status)
        QToolTip::showText(event.globalPos(), RunProgressText(run->second), list);
    else if (task && !parts_.Core.Options().HintsDisabled())
        QToolTip::showText(event.globalPos(), TaskTip(*task), list);
    else
        QToolTip::hideText();
    return true;
}

} // namespace vst
