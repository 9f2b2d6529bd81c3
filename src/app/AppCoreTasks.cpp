// AppCore's task commands: the task files and the list follow each other.
#include "AppCore.h"

#include "Paths.h"
#include "ShellOps.h"
#include "TaskDuplicate.h"
#include "TaskNames.h"
#include "TaskPasswordStore.h"
#include "UiPort.h"

#include <QFile>

#include <functional>

namespace vst {

namespace {

// Runs one step of a command; a failure is shown, never passed over in silence.
bool shownIfFailed(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        Ui().ShowMessage(QString::fromLocal8Bit(error.what()), UiPort::Icon::Error);
        return false;
    }
}

} // namespace

TTask* AppCore::FindTaskOrSayGone(const QString& key) const {
    TTask* task = FindTask(key);
    if (!task)
        Ui().ShowMessage(QStringLiteral("The task \"%1\" no longer exists.").arg(key),
                         UiPort::Icon::Warning);
    return task;
}

bool AppCore::AddTask(std::unique_ptr<TTask>& task) {
    if (!shownIfFailed([&task] { task->SaveToFile(); }))
        return false;
    const TTask& added = tasks_.Add(std::move(task));
    // The task is there whether or not the defaults for the next one can be kept.
    shownIfFailed([&added] { SaveTemplateDefaults(added, SettingsFile()); });
    return true;
}

bool AppCore::StoreEditedTask(TTask& task, const QString& oldName) {
    // The new file is written before the old one goes, so a failed write loses nothing.
    if (shownIfFailed([&task] { task.SaveToFile(); })) {
        if (task.TaskName != oldName)
            QFile::remove(TasksFolder() + u'/' + oldName + ".ini");
        return true;
    }
    task.TaskName = oldName;
    shownIfFailed([&task] { task.LoadFromFile(); });
    return false;
}

bool AppCore::ChangePassword(const QString& key, const QString& password) {
    TTask* task = FindTaskOrSayGone(key);
    if (!task || !StoreTaskPassword(*task, password, true))
        return false;
    tasks_.NoteChanged(*task);
    return true;
}

bool AppCore::DeleteTask(const QString& key) {
    const TTask* task = FindTaskOrSayGone(key);
    if (!task || RefusedAsBusy(*task) || !RecycleFile(task->FileName()))
        return false;
    // The list may have been reloaded while the question was open.
    tasks_.Remove(FindTask(key));
    return true;
}

void AppCore::DuplicateTasks(const QStringList& keys) {
    for (const auto& task : tasks_)
        if (RefusedAsBusy(*task))
            return;
    // One copy that fails is shown and the others are still made.
    for (const QString& key : keys)
        if (const TTask* task = FindTaskOrSayGone(key))
            shownIfFailed([task] { DuplicateTaskFile(*task, UniqueTaskName(task->TaskName)); });
    tasks_.LoadAll();
}

} // namespace vst
