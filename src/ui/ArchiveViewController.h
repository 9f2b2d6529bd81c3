#pragma once

#include "AppCore.h"
#include "ArchiveTableModel.h"
#include "ViewController.h"

namespace vst {

class TaskTableModel;

// The archive view: "..." and the archives of the task the picker shows, with the
// archive operations on the selected archives and their progress in the status bar. It
// follows its task: it refills when the task or its archives changed and gives way to
// the task view when the task is gone or has no archives left.
class ArchiveViewController : public ViewController {
    Q_OBJECT
public:
    ArchiveViewController(const MainViewParts& parts, const TaskTableModel& tasks);

    // Whether the task has any archive to show.
    static bool HasArchives(const TTask& task);

    // The commands on the selected archives.
    void RestoreInPlace();
    void StartOperation(ArchiveOperations::Operation operation);
    // Asks for the folder and the layout, then restores the selected archive there.
    void RestoreToFolder();
    // "Browse...": the files of the selected archive's point, to restore chosen ones.
    void Browse();
    void DeleteArchives();

    // AppCore said the task's archives changed.
    void ArchivesChanged(const QString& key);
    // The task list's row changed; -1 when a task went.
    void TaskChanged(int row);

    int Compare(const QModelIndex& a, const QModelIndex& b) override;
    void ShowStatus(const ProgressSnapshot& progress) override;
    QString TaskKey() const override { return model_.TaskKey(); }
    void Activate() override;

signals:
    // The view gives way to the task view, which selects the task of the key.
    void TasksRequested(const QString& key);

private:
    QMenu* BuildMenus(QMenuBar* bar, QMenu& popup) override;
    void Entered() override;
    void EnableActions(const QList<int>& selected) override;
    void Fill();
    void ShowSelectedArchives();
    // chosen: stored paths of the archive's point; none restores all of it.
    void RestoreChosenInPlace(const QString& archive, const std::vector<std::string>& chosen);
    void RestoreChosenToFolder(const QString& archive, const std::vector<std::string>& chosen);

    const TaskTableModel& tasks_;
    ArchiveTableModel model_;
};

} // namespace vst
