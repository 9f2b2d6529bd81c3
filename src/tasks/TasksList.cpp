/*
 * Keeps the in-memory list of tasks in step with the task files and announces each change by row
 * number. A reload drops tasks whose file is gone, refreshes known ones in place and appends new
 * ones. Additions and removals emit one signal before and one after the list changes.
 */
#include "TasksList.h"

#include "Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vst {

void TTasksList::LoadAll() {
    emit AboutToReload();
    const QDir folder(TasksFolder());
    const QFileInfoList files = folder.entryInfoList(
        {QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    // The name is everything before the last dot: "a.b.ini" is task "a.b".
    QStringList names;
    for (const QFileInfo& file : files)
        names << file.completeBaseName();
    // Runs backwards because a removal shifts the later rows down, and those have been checked
    // already.
    for (int row = Count() - 1; row >= 0; --row)
        if (!names.contains(At(row)->TaskName))
            RemoveAt(row);
    for (const QString& name : names) {
        // Matches the exact case, unlike Find, so "A.ini" and "a.ini" remain two tasks. Reloading
        // in place keeps pointers to the task valid.
        if (TTask* known = ByKey(name)) {
            known->ReloadFromFile();
            emit TaskChanged(RowOf(known));
            continue;
        }
        auto task = std::make_unique<TTask>(name);
        task->LoadFromFile();
        Add(std::move(task));
    }
    emit Reloaded();
}

TTask* TTasksList::Find(const QString& name) const {
    for (const auto& task : tasks_)
        if (task->TaskName.compare(name, Qt::CaseInsensitive) == 0)
            return task.get();
    return nullptr;
}

TTask* TTasksList::ByKey(const QString& key) const {
    for (const auto& task : tasks_)
        if (task->TaskName == key)
            return task.get();
    return nullptr;
}

int TTasksList::RowOf(const TTask* task) const {
    const auto found = std::find_if(tasks_.begin(), tasks_.end(),
                                    [task](const auto& owned) { return owned.get() == task; });
    // The -1 for an unknown task lets Remove and NoteChanged ignore it.
    return found == tasks_.end() ? -1 : static_cast<int>(found - tasks_.begin());
}

TTask& TTasksList::Add(std::unique_ptr<TTask> task) {
    // Count() before the insertion is the row the task will get.
    emit TaskAboutToBeAdded(Count());
    tasks_.push_back(std::move(task));
    emit TaskAdded(Count() - 1);
    return *tasks_.back();
}

void TTasksList::Remove(TTask* task) {
    if (const int row = RowOf(task); row >= 0)
        RemoveAt(row);
}

void TTasksList::RemoveAt(int row) {
    emit TaskAboutToBeRemoved(row);
    // Destroys the task, so pointers to it must be dropped by then.
    tasks_.erase(tasks_.begin() + row);
    emit TaskRemoved(row);
}

void TTasksList::NoteChanged(const TTask& task) {
    if (const int row = RowOf(&task); row >= 0)
        emit TaskChanged(row);
}

} // namespace vst
