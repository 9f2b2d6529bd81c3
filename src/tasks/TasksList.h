#pragma once

#include "Task.h"

#include <QObject>

#include <memory>
#include <vector>

namespace vst {

// Every task of the program, in the order the file system listed the task files,
// then tasks created since. Its changes are announced in the manner of a Qt model
// source, so views follow row by row and a reload frees only tasks whose file went.
class TTasksList : public QObject {
    Q_OBJECT
public:
    // Reads Tasks/*.ini again: a task whose file is still there is read anew in its own
    // record (run-time state cleared), files that went take their task with them, new
    // files are added at the end.
    void LoadAll();

    int Count() const { return static_cast<int>(tasks_.size()); }
    TTask* At(int index) const { return tasks_[static_cast<std::size_t>(index)].get(); }
    // By the name the user types: case does not matter.
    TTask* Find(const QString& name) const;
    // By the stable key the windows keep, the task file's name: exact.
    TTask* ByKey(const QString& key) const;
    int RowOf(const TTask* task) const;
    TTask& Add(std::unique_ptr<TTask> task);
    void Remove(TTask* task);
    // The task's record was changed and stored (a properties edit, a rename).
    void NoteChanged(const TTask& task);

    auto begin() const { return tasks_.begin(); }
    auto end() const { return tasks_.end(); }

signals:
    void TaskAboutToBeAdded(int row);
    void TaskAdded(int row);
    // The task at the row is still readable until TaskRemoved.
    void TaskAboutToBeRemoved(int row);
    void TaskRemoved(int row);
    void TaskChanged(int row);
    // LoadAll brackets its adds, removals and changes with these.
    void AboutToReload();
    void Reloaded();

private:
    void RemoveAt(int row);

    std::vector<std::unique_ptr<TTask>> tasks_;
};

} // namespace vst
