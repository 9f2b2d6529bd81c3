#pragma once

#include <QList>
#include <QObject>

class QWidget;

namespace vst {

class AppCore;
class TTask;

// The task commands of the main window: create (template collection, then properties),
// edit, delete to the Trash and duplicate, each refusing tasks that are busy. The task
// files in Tasks/ follow the list, and the window hears of every change through
// AppCore::TasksChanged.
class TaskCommands : public QObject {
    Q_OBJECT
public:
    TaskCommands(AppCore& core, QWidget& window);

    void NewTask();
    void EditTask(TTask* task);
    // The tasks in row order; each busy one is refused with the message.
    void DeleteSelected(const QList<TTask*>& tasks);
    // False when the task stays (busy, the user said No, the move failed).
    bool DeleteTask(TTask& task);
    // Copies each task's file under the next free name, keeping its date, and reloads.
    void Duplicate(const QList<TTask*>& tasks);

private:
    bool IsBusy(const TTask& task) const;
    void ShowBusy() const;

    AppCore& core_;
    QWidget& window_;
};

} // namespace vst
