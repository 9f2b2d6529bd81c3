#pragma once

#include "AppCore.h"
#include "TaskTableModel.h"
#include "ViewController.h"

#include <QStringList>

#include <map>

namespace vst {

class TTask;

// The task view: one row per task, with tool tips about the task, the totals of the
// selected tasks' archives and the progress of the first one's run in the status bar.
class TaskViewController : public ViewController {
    Q_OBJECT
public:
    explicit TaskViewController(const MainViewParts& parts);

    TaskTableModel& Model() { return model_; }
    // Keys of the selected tasks in row order; none while the view is not on screen. The
    // tasks are looked up when a command acts.
    QStringList SelectedKeys() const;
    // Selects the row of the task with this key, if the view is on screen and has it.
    void SelectRow(const QString& key);

    void ShowStatus(const ProgressSnapshot& progress) override;
    QString TaskKey() const override { return SelectedKeys().value(0); }
    void Activate() override;
    bool ShowToolTip(const QHelpEvent& event) override;
    // Runs ended meanwhile: the rows sort again by their new values.
    void WindowActivated() override { ApplySort(); }

signals:
    // The selected task's archives are wanted in the archive view.
    void ArchivesRequested();

private:
    QMenu* BuildMenus(QMenuBar* bar, QMenu& popup) override;
    void Entered() override;
    void EnableActions(const QList<int>& selected) override;
    void ShowSelection(const QList<int>& rows) override;
    // The first selected task, for use at once: never kept across a question, a dialog
    // or a timer.
    TTask* FirstSelectedTask() const;
    // "<size> bytes, <date-time>" of the task's newest archive; empty when it has none.
    static QString NewestArchiveText(const TTask& task);
    QString TaskTip(const TTask& task) const;
    // The run the status bar shows: the selected task's, else the first that goes on.
    const RunProgress* ShownRun(const ProgressSnapshot& progress, QString& key) const;
    void ShowRun(const QString& key, const RunProgress& run);

    TaskTableModel model_;
    // What goes on, as the last status tick showed it: the row tips name the phase.
    std::map<QString, RunProgress> runs_;
    bool runShown_ = false;
};

} // namespace vst
