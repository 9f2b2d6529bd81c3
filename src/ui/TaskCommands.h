#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

namespace vst {

class AppCore;
class TTask;

// The task commands of the main window: create (template collection, then properties),
// edit, change password, delete to the Trash and duplicate, each refusing tasks that are
// busy. The dialogs are here; AppCore keeps the task files and the list in step and
// announces each change. Tasks are named by their key and looked up when a command acts,
// since a question or dialog lets the task list reload meanwhile.
class TaskCommands : public QObject {
    Q_OBJECT
public:
    TaskCommands(AppCore& core, QWidget& window);

    // The new task's key; empty when the user cancelled.
    QString NewTask();
    void EditTask(const QString& key);
    void ChangePassword(const QString& key);
    // The tasks in row order; each busy one is refused with the message.
    void DeleteSelected(const QStringList& keys);
    // Copies each task's file under the next free name, keeping its date, and reloads.
    void Duplicate(const QStringList& keys);

private:
    AppCore& core_;
    QWidget& window_;
};

} // namespace vst
