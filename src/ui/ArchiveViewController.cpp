/*
 * Runs the list of one task's archives and the commands on it. Entered and the change notices lead
 * to Fill, which loads the picked task into the model or asks for the task view when there is
 * nothing to list. Commands turn selected rows into archive paths and hand them to AppCore with
 * the task's key. ShowStatus shows either a running operation or a summary of the selection.
 */
#include "ArchiveViewController.h"

#include "BrowsePointDialog.h"
#include "Icons.h"
#include "MenuItem.h"
#include "RestoreToDialog.h"
#include "TQSProgressBar.h"
#include "ui_TMainFormZEL1298765.h"

#include "AppCore.h"
#include "Expand.h"
#include "RestorePoint.h"
#include "TaskTableModel.h"
#include "UiPort.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <cmath>

namespace vst {

namespace {

QVariant archiveIcon(ArchiveTableModel::RowKind kind) {
    // Built on the first call and shared by later ones, so rows do not each create a provider.
    static const QFileIconProvider provider;
    return kind == ArchiveTableModel::RowKind::Up ? provider.icon(QFileIconProvider::Folder)
                                                  : Icons::Get(QStringLiteral("vestary"));
}

} // namespace

// The six actions given to the base are the same six that EnableActions switches; a command added
// to one list belongs in the other too.
ArchiveViewController::ArchiveViewController(const MainViewParts& parts,
                                             const TaskTableModel& tasks)
    : ViewController(parts, model_, {230, 85, 95, 150, 100},
                     {"Column[0", "ColumnToSortFile", "NaprSortFile"},
                     {parts.Form.caExtractFile, parts.Form.InFolder, parts.Form.caBrowse,
                      parts.Form.caTest, parts.Form.caRestore, parts.Form.caDelAFile}),
      tasks_(tasks) {
    // Members are constructed after the base class, so the body is the first place where model_
    // can be set up.
    model_.SetDecoration(archiveIcon);
}

// Fills a throwaway model, so the answer comes from the same count that Fill uses to decide
// whether the view can stay.
bool ArchiveViewController::HasArchives(const TTask& task) {
    ArchiveTableModel probe;
    probe.Fill(&task);
    return probe.ArchiveCount() > 0;
}

// Both menus are made from the same actions, so enabling or disabling one of them takes effect in
// both. The bar owns the returned menu; the popup belongs to the caller.
QMenu* ArchiveViewController::BuildMenus(QMenuBar* bar, QMenu& popup) {
    Ui::TMainFormZEL1298765& form = parts_.Form;
    QMenu* menu = bar->addMenu(QStringLiteral("&File"));
    AddMenuItems(menu, {{form.caExtractFile, "Restore backup"},
                        {form.InFolder, "Restore backup to..."},
                        {form.caBrowse, "Browse..."},
                        {form.caStop, "Stop"},
                        {nullptr, nullptr},
                        {form.caTest, "Test archived files"},
                        {form.caRestore, "Repair archive"},
                        {form.caDelAFile, "Delete files"},
                        {nullptr, nullptr},
                        {form.exit, "Exit"}});

    popup.setObjectName(QStringLiteral("PopupMenuFile"));
    AddMenuItems(&popup, {{form.caSelectAll, "Select All"},
                          {nullptr, nullptr},
                          {form.caExtractFile, "Restore backup ..."},
                          {form.InFolder, "Restore backup to ..."},
                          {form.caBrowse, "Browse..."},
                          {form.caStop, "Stop"},
                          {nullptr, nullptr},
                          {form.caTest, "Test archived files"},
                          {form.caRestore, "Repair archive..."},
                          {nullptr, nullptr},
                          {form.caDelAFile, "Delete"},
                          {nullptr, nullptr},
                          {form.Messages, "Messages"}});
    return menu;
}

void ArchiveViewController::Entered() {
    parts_.ProgressBar.hide();
    for (int panel = 0; panel < 3; ++panel)
        parts_.Form.StatusBar->SetPanelText(panel, {});
    Fill();
}

// The task comes from the picker, not from the key the model held before, so a refill also follows
// a changed choice.
void ArchiveViewController::Fill() {
    const QString picked = parts_.Form.SelTask->currentData(TaskTableModel::KeyRole).toString();
    model_.Fill(parts_.Core.FindTask(picked));
    if (model_.ArchiveCount() == 0) {
        // Leaves before sorting and selecting, since there are no archive rows to work on.
        emit TasksRequested(model_.TaskKey());
        return;
    }
    // Sorting comes before the mapping below, so that the index of "..." is taken from the final
    // order.
    ApplySort();
    TQSListView* list = parts_.Form.ListView;
    const QModelIndex up = list->MapFromSource(model_.index(0, 0));
    // Replaces the whole selection: after a refill "..." is selected and earlier picked archives
    // no longer are.
    list->selectionModel()->select(up,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->setCurrentIndex(up);
}

// Changes that arrive while the view is off screen can be ignored, because Entered fills it again.
void ArchiveViewController::ArchivesChanged(const QString& key) {
    if (OnScreen() && model_.TaskKey() == key)
        Fill();
}

void ArchiveViewController::TaskChanged(int row) {
    if (!OnScreen())
        return;
    // This test comes first and does not use the row, because -1 says only that some task went,
    // not which one.
    if (!parts_.Core.FindTask(model_.TaskKey())) {
        emit TasksRequested({});
        return;
    }
    if (tasks_.KeyAt(row) == model_.TaskKey())
        Fill();
}

// The result already includes the sort direction, as the Date branch shows by negating its order
// when NaprSort is set.
int ArchiveViewController::Compare(const QModelIndex& a, const QModelIndex& b) {
    // "..." always heads the archive view, whatever the order.
    const bool upA = model_.IsUpRow(a.row());
    const bool upB = model_.IsUpRow(b.row());
    // With "..." as a and an archive as b this gives 0 - 1 = -1, so "..." comes first. It returns
    // before any direction is applied, which keeps the row on top in both directions.
    if (upA || upB)
        return int(upB) - int(upA);
    if (a.column() == ArchiveTableModel::Date) {
        const int order = model_.CompareChainDates(a.row(), b.row());
        return parts_.Form.ListView->NaprSort() ? -order : order;
    }
    return ViewController::Compare(a, b);
}

// Only the first selected row decides. With nothing selected RestoreInPlace is called and returns
// without asking.
void ArchiveViewController::Activate() {
    const QList<int> rows = SelectedRows();
    if (!rows.isEmpty() && model_.IsUpRow(rows.first()))
        emit TasksRequested(model_.TaskKey());
    else
        RestoreInPlace();
}

// Works on the first selected archive only. The empty list passed on means the whole archive.
void ArchiveViewController::RestoreInPlace() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty() || model_.IsUpRow(rows.first()))
        return;
    const QString archive = model_.ArchivePath(rows.first());
    if (vst::Ui().AskYesNo(QStringLiteral("Extract %1?").arg(archive)))
        RestoreChosenInPlace(archive, {});
}

// Shared by RestoreInPlace, which has asked for confirmation by then, and Browse, where accepting
// the dialog takes the place of that question.
void ArchiveViewController::RestoreChosenInPlace(const QString& archive,
                                                 const std::vector<std::string>& chosen) {
    const QString key = model_.TaskKey();
    if (key.isEmpty())
        return;
    // Answering No does not cancel the restore; it only starts it without a reserve backup. The
    // key was copied before the box opened, so a refill meanwhile cannot change the task named to
    // AppCore.
    const bool reserve = vst::Ui().AskYesNo(QStringLiteral("Create reserve backup?"));
    parts_.Core.RestoreInPlace(key, archive, reserve, chosen);
}

// Unlike the restore commands, this passes on the paths of all selected rows in one call.
void ArchiveViewController::StartOperation(ArchiveOperations::Operation operation) {
    const QString key = model_.TaskKey();
    const QList<int> rows = SelectedRows();
    if (key.isEmpty() || rows.isEmpty())
        return;
    QStringList archives;
    for (int row : rows)
        archives << model_.ArchivePath(row);
    parts_.Core.StartArchiveOperation(key, operation, archives);
}

void ArchiveViewController::RestoreToFolder() {
    const QList<int> rows = SelectedRows();
    if (!rows.isEmpty())
        RestoreChosenToFolder(model_.ArchivePath(rows.first()), {});
}

void ArchiveViewController::RestoreChosenToFolder(const QString& archive,
                                                  const std::vector<std::string>& chosen) {
    const QString key = model_.TaskKey();
    // The pointer is used only before the dialog opens. A reload can free a task while the dialog
    // is waiting, so the operation is started by key.
    const TTask* task = parts_.Core.FindTaskOrSayGone(key);
    if (!task)
        return;
    QStringList includes;
    // The dialog receives the include paths with their environment variables already expanded.
    for (const QString& include : task->Include)
        includes << EnvExpand(include);
    RestoreToDialog dialog(archive, includes, parts_.Form.ListView->window());
    if (dialog.exec() == QDialog::Accepted)
        parts_.Core.StartArchiveOperation(key, ArchiveOperations::RestoreToFolder, {archive},
                                          dialog.Target(), chosen);
}

// Lists the files first and opens the dialog only when that worked. As in RestoreChosenToFolder,
// the task pointer is not used once the dialog is open.
void ArchiveViewController::Browse() {
    const QList<int> rows = SelectedRows();
    const TTask* task = parts_.Core.FindTaskOrSayGone(model_.TaskKey());
    if (!task || rows.isEmpty() || model_.IsUpRow(rows.first()))
        return;
    const QString archive = model_.ArchivePath(rows.first());
    PointListing point;
    try {
        point = ListPoint(archive, task->Password.toStdString());
    } catch (const CatalogError& error) {
        // Both values go into one arg call, so a "%2" inside the archive's path is not taken for
        // the place of the error text.
        vst::Ui().ShowMessage(QStringLiteral("Cannot list the files of %1: %2")
                                  .arg(archive, QString::fromUtf8(error.what())),
                              UiPort::Icon::Warning);
        return;
    }
    BrowsePointDialog dialog(archive, point.Files, parts_.Form.ListView->window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog only records the choice; the restore starts here, after it has closed.
    if (dialog.Where() == BrowsePointDialog::Destination::OriginalPlace)
        RestoreChosenInPlace(archive, dialog.Chosen());
    else
        RestoreChosenToFolder(archive, dialog.Chosen());
}

// All paths are collected before the call, as deleting leads to a refill that changes the rows.
void ArchiveViewController::DeleteArchives() {
    QStringList paths;
    for (int row : SelectedRows())
        paths << model_.ArchivePath(row);
    // The list refills when AppCore says the task's archives changed.
    parts_.Core.DeleteArchives(model_.TaskKey(), paths);
}

// With "..." alone everything is off, with one archive everything is on, and with two archives
// only testing and deleting stay on, as the other commands take a single archive.
void ArchiveViewController::EnableActions(const QList<int>& selected) {
    Ui::TMainFormZEL1298765& form = parts_.Form;
    const bool oneArchive = selected.size() == 1 && !model_.IsUpRow(selected.first());
    for (QAction* action : {form.caExtractFile, form.InFolder, form.caBrowse, form.caRestore})
        action->setEnabled(oneArchive);
    for (QAction* action : {form.caTest, form.caDelAFile})
        action->setEnabled(oneArchive || selected.size() >= 2);
}

void ArchiveViewController::ShowStatus(const ProgressSnapshot& progress) {
    TQSStatusBar* status = parts_.Form.StatusBar;
    if (const auto& worker = progress.Operation) {
        // Compared after rounding, so 0.4 percent still counts as not started and leaves the
        // panels empty, while 0.5 rounds to 1 and is shown.
        if (std::lround(worker->Percent) <= 0) {
            parts_.ProgressBar.hide();
            status->SetPanelText(0, {});
            status->SetPanelText(2, {});
        } else {
            ShowProgress(worker->Percent, worker->Operation + QStringLiteral(" %1%"));
            status->SetPanelText(0, QFileInfo(worker->Archive).fileName());
            status->SetPanelText(2, worker->Operation + QStringLiteral(": ") + worker->Item);
        }
        // A reserve backup of the task goes first.
        const auto reserve = progress.Runs.find(model_.TaskKey());
        // Runs after the worker's own texts were set and overwrites them while the reserve backup
        // is under way. Only a run of the task in this view is looked up.
        if (reserve != progress.Runs.end() && std::lround(reserve->second.Percent) > 0) {
            ShowProgress(reserve->second.Percent, QStringLiteral("Creating a reserve backup %1%"));
            status->SetPanelText(0, QFileInfo(reserve->second.Archive).fileName());
            status->SetPanelText(2, QStringLiteral("Creating a reserve backup: ") +
                                        reserve->second.CurrentFile);
        }
        // Without this return the summary of the selection would replace the progress texts.
        return;
    }
    parts_.ProgressBar.hide();
    status->SetPanelText(1, {});
    ShowSelectedArchives();
}

void ArchiveViewController::ShowSelectedArchives() {
    TQSStatusBar* status = parts_.Form.StatusBar;
    const QList<int> rows = SelectedRows();
    QList<int> archives;
    for (int row : rows)
        if (!model_.IsUpRow(row))
            archives << row;
    // Only "..." is selected, so there is no name or size to show.
    if (rows.size() == 1 && archives.isEmpty()) {
        status->SetPanelText(0, {});
        status->SetPanelText(2, {});
        return;
    }
    if (!rows.isEmpty())
        status->SetPanelText(0, QFileInfo(model_.ArchivePath(rows.first())).fileName());
    // Overwrites the name set just above. "..." is left out of the count: selected with two
    // archives it gives three rows but "Selected 2 files".
    if (rows.size() > 1)
        status->SetPanelText(0, QStringLiteral("Selected %1 files").arg(archives.size()));
    std::uint64_t bytes = 0;
    // Sizes are read from disk on each call; a file that no longer exists adds 0.
    for (int row : archives)
        bytes += QFileInfo(model_.ArchivePath(row)).size();
    status->SetPanelText(
        2, QStringLiteral("Total %1 bytes in %2 files").arg(Grouped(bytes)).arg(archives.size()));
}

} // namespace vst
