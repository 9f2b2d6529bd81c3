#include "TasksList.h"

#include "Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vst {

void TTasksList::LoadAll() {
    tasks_.clear();
    const QDir folder(TasksFolder());
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System,
                             QDir::Unsorted);
    for (const QFileInfo& file : files) {
        // The name is everything before the last dot: "a.b.ini" is task "a.b".
        auto task = std::make_unique<TTask>(file.completeBaseName());
        task->LoadFromFile();
        tasks_.push_back(std::move(task));
    }
}

TTask* TTasksList::Find(const QString& name) const {
    for (const auto& task : tasks_)
        if (task->TaskName.compare(name, Qt::CaseInsensitive) == 0) return task.get();
    return nullptr;
}

TTask& TTasksList::Add(std::unique_ptr<TTask> task) {
    tasks_.push_back(std::move(task));
    return *tasks_.back();
}

void TTasksList::Remove(TTask* task) {
    std::erase_if(tasks_, [task](const auto& owned) { return owned.get() == task; });
}

} // namespace vst
