// The main window's enable rules, selection texts, tool tips and the status display the
// progress timer refreshes every 500 ms.
#include "TMainFormZEL1298765.h"

#include "TQSProgressBar.h"
#include "ui_TMainFormZEL1298765.h"

#include "AppCore.h"
#include "ArchiveNaming.h"
#include "FileCountSize.h"
#include "ListCompare.h"
#include "LocaleFormat.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QToolTip>

#include <cmath>

namespace vst {

namespace {

QString Grouped(std::uint64_t bytes) {
    return GroupThousands(QString::number(bytes), u' ');
}

// "<size> bytes, <date-time>" of the task's newest archive; empty when it has none.
QString NewestArchiveText(const TTask& task) {
    TFileCountSize newest;
    FindNewest(task.TargetPath, ArchiveMask(task.ArcName, task.DTFormat), newest);
    if (newest.Count == 0)
        return {};
    return QStringLiteral("%1 bytes, %2")
        .arg(Grouped(newest.TotalSize), FormatDateTime(newest.NewestDate));
}

} // namespace

// Sets the enabled state from the number of selected rows and the current view. OnSelectionChanged
// runs it first, before any status text is written. The task view is handled completely in its own
// block and returns; the lines after that block deal with the archive view.
void TMainFormZEL1298765::UpdateActions() {
    const int rows = ui_->ListView->model()->rowCount();
    const QList<int> selected = SelectedRows();
    ui_->caSelectAll->setEnabled(rows > 0);
    if (view_ == View::Tasks) {
        // Extracting, editing, running and changing the password work on one task, so zero or
        // several selected rows switch them off. Deleting and copying accept any non-empty
        // selection.
        const bool one = selected.size() == 1;
        for (QAction* action : {ui_->caExtract, ui_->editTask, ui_->run, ui_->caChPassword})
            action->setEnabled(one);
        for (QAction* action : {ui_->delTask, ui_->copyTask})
            action->setEnabled(!selected.isEmpty());
        ui_->newTask->setEnabled(true);
        // In this view the selected rows are tasks, so the actions that need an archive file are
        // switched off whatever is selected.
        for (QAction* action :
             {ui_->caExtractFile, ui_->InFolder, ui_->caTest, ui_->caRestore, ui_->caDelAFile})
            action->setEnabled(false);
        return;
    }
    // The up row stands in the list but is not an archive, so selecting it alone leaves all five
    // archive actions disabled.
    const bool oneArchive = selected.size() == 1 && !archiveModel_.IsUpRow(selected.first());
    for (QAction* action : {ui_->caExtractFile, ui_->InFolder, ui_->caRestore})
        action->setEnabled(oneArchive);
    // From two rows on, the up row is not looked for: the up row plus one archive makes a size of
    // 2 and enables both actions.
    for (QAction* action : {ui_->caTest, ui_->caDelAFile})
        action->setEnabled(oneArchive || selected.size() >= 2);
}

// Writes panels 0 and 2 for the task view and moves the task picker along. Panel 1 belongs to
// ShowTaskStatus, and in the archive view ShowArchiveStatus writes the panels, hence the early
// return.
void TMainFormZEL1298765::OnSelectionChanged() {
    UpdateActions();
    if (view_ != View::Tasks)
        return;
    const QList<int> rows = SelectedRows();
    TQSStatusBar* status = ui_->StatusBar;
    if (rows.isEmpty()) {
        // Totals of tasks no longer selected would read as today's.
        status->SetPanelText(0, {});
        status->SetPanelText(2, {});
        return;
    }
    // The list is known to be non-empty here. This first task supplies the name for a single
    // selection and the fallback path for panel 2.
    TTask* task = taskModel_.TaskAt(rows.first());
    status->SetPanelText(0, rows.size() == 1
                                ? QStringLiteral("Task: %1").arg(task->TaskName)
                                : QStringLiteral("Selected %1 tasks").arg(rows.size()));
    // CountFiles counts one folder afresh on each call: the sum is ours.
    std::uint64_t bytes = 0;
    std::uint64_t count = 0;
    for (int row : rows) {
        const TTask* selected = taskModel_.TaskAt(row);
        TFileCountSize archives;
        CountFiles(selected->TargetPath, ArchiveMask(selected->ArcName, selected->DTFormat),
                   archives);
        bytes += archives.TotalSize;
        count += archives.Count;
    }
    // When no archive was found, panel 2 shows the target folder instead of a zero total. With
    // several tasks selected that is the folder of the first one.
    status->SetPanelText(
        2, count > 0 ? QStringLiteral("Total %1 bytes in %2 files").arg(Grouped(bytes)).arg(count)
                     : task->TargetPath);
    // The picker lists the task view's rows in the same order.
    ui_->SelTask->setCurrentIndex(rows.first());
}

// The hint carries a %1 that receives the rounded percent: 41.6 with "Progress %1%" sets the bar
// to 42 and the tip to "Progress 42%". The last percent sign has no digit after it, so arg()
// leaves it as text.
void TMainFormZEL1298765::ShowProgress(double progress, const QString& hint) {
    const int percent = int(std::lround(progress));
    progressBar_->setValue(percent);
    progressBar_->setToolTip(hint.arg(percent));
    progressBar_->show();
}

void TMainFormZEL1298765::ShowStatus() {
    if (view_ == View::Tasks)
        ShowTaskStatus();
    else
        ShowArchiveStatus();
}

// Shows the first selected task's newest archive in panel 1, or the bar while a run of that task
// is under way. Without a selected task both the text and the run are absent, so the bar is hidden
// and the panel cleared.
void TMainFormZEL1298765::ShowTaskStatus() {
    const TTask* task = FirstSelectedTask();
    const QString newest = task ? NewestArchiveText(*task) : QString();
    // Runs are keyed by task name. With no task, end() takes the place of a failed lookup, so the
    // next line needs just one test.
    const auto run = task ? progress_.runs.find(task->TaskName) : progress_.runs.end();
    // -1 stands for no run and fails the test for a positive rounded percent below.
    const double progress = run != progress_.runs.end() ? run->second.percent : -1;
    // The bar needs both an archive in the folder and a percent that rounds to at least 1: 0.4
    // gives 0 and hides it, 0.5 gives 1 and shows it.
    if (newest.isEmpty() || std::lround(progress) <= 0) {
        progressBar_->hide();
        ui_->StatusBar->SetPanelText(1, newest);
        return;
    }
    ShowProgress(progress, QStringLiteral("Progress %1%"));
}

// Works in two modes. While an operation is under way, the bar and panels describe it; otherwise
// they describe the selected archives. The operation branch returns early so that the selection
// totals cannot overwrite its texts.
void TMainFormZEL1298765::ShowArchiveStatus() {
    TQSStatusBar* status = ui_->StatusBar;
    if (const auto& worker = progress_.operation) {
        // Until the percent rounds to 1 there is nothing to show, so the bar and the two panels
        // are emptied rather than left with the selection's texts.
        if (std::lround(worker->percent) <= 0) {
            progressBar_->hide();
            status->SetPanelText(0, {});
            status->SetPanelText(2, {});
        } else {
            ShowProgress(worker->percent, worker->operation + QStringLiteral(" %1%"));
            status->SetPanelText(0, QFileInfo(worker->archive).fileName());
            status->SetPanelText(2, worker->operation + QStringLiteral(": ") + worker->item);
        }
        // A reserve backup of the task goes first.
        const auto reserve = progress_.runs.find(archiveModel_.TaskKey());
        // This runs after the operation's own texts are set and replaces them. A reserve backup
        // whose percent still rounds to 0 leaves them in place.
        if (reserve != progress_.runs.end() && std::lround(reserve->second.percent) > 0) {
            ShowProgress(reserve->second.percent, QStringLiteral("Creating a reserve backup %1%"));
            status->SetPanelText(0, QFileInfo(reserve->second.archive).fileName());
            status->SetPanelText(2, QStringLiteral("Creating a reserve backup: ") +
                                        reserve->second.currentFile);
        }
        return;
    }
    // No operation is left, so a bar shown by an earlier refresh has to go.
    progressBar_->hide();
    status->SetPanelText(1, {});
    const QList<int> rows = SelectedRows();
    QList<int> archives;
    for (int row : rows)
        if (!archiveModel_.IsUpRow(row))
            archives << row;
    // Just the up row is selected: there is no file to name or to total.
    if (rows.size() == 1 && archives.isEmpty()) {
        status->SetPanelText(0, {});
        status->SetPanelText(2, {});
        return;
    }
    if (!rows.isEmpty())
        status->SetPanelText(0, QFileInfo(archiveModel_.ArchivePath(rows.first())).fileName());
    // Replaces the name set just above. The count leaves out the up row, so three selected rows
    // that include it read "Selected 2 files".
    if (rows.size() > 1)
        status->SetPanelText(0, QStringLiteral("Selected %1 files").arg(archives.size()));
    // QFileInfo gives size 0 for a file that no longer exists, so such an archive adds no bytes
    // but is still counted in the number of files.
    std::uint64_t bytes = 0;
    for (int row : archives)
        bytes += QFileInfo(archiveModel_.ArchivePath(row)).size();
    status->SetPanelText(
        2, QStringLiteral("Total %1 bytes in %2 files").arg(Grouped(bytes)).arg(archives.size()));
}

QString TMainFormZEL1298765::TaskTip(const TTask& task) const {
    QStringList lines = {QStringLiteral("About task: "),
                         QStringLiteral("Title: ") + task.ArcName,
                         QStringLiteral("Date format: ") + DateSuffix(task.DTFormat),
                         QStringLiteral("Backup directory: ") + task.TargetPath,
                         QStringLiteral("Limit, Mb: %1").arg(task.MaxSize),
                         QStringLiteral("Compression level: %1").arg(task.CompressionLevel)};
    // An empty list adds no line. A longer one shows its first entry and dots, so entries A and B
    // under "Include: " become "Include: A...".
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

bool TMainFormZEL1298765::eventFilter(QObject* watched, QEvent* event) {
    // The archive view has no task tips: there the list shows the whole text of a cut cell.
    if (watched != ui_->ListView->viewport() || event->type() != QEvent::ToolTip ||
        view_ != View::Tasks)
        return QMainWindow::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // The event went to the viewport, so its position is already in the coordinates indexAt
    // expects.
    const QModelIndex index = ui_->ListView->indexAt(help->pos());
    // The index is a row of the view, whose order can differ from the task model's, so it is
    // mapped to the source before the task is looked up.
    const TTask* task =
        index.isValid() ? taskModel_.TaskAt(ui_->ListView->MapToSource(index).row()) : nullptr;
    if (task && !core_.Options().HintsDisabled())
        QToolTip::showText(help->globalPos(), TaskTip(*task), ui_->ListView);
    else
        QToolTip::hideText();
    // The event counts as handled even when no tip was shown, which keeps the list from putting up
    // one of its own.
    return true;
}

} // namespace vst
