#pragma once

#include "Task.h"

#include <memory>
#include <vector>

namespace vst {

// Every task of the program, in the order the file system listed the task files,
// then tasks created since.
class TTasksList {
public:
    // Frees every task and loads each Tasks/*.ini file that is not a folder.
    void LoadAll();

    int Count() const { return static_cast<int>(tasks_.size()); }
    TTask* At(int index) const { return tasks_[static_cast<std::size_t>(index)].get(); }
    TTask* Find(const QString& name) const;
    TTask& Add(std::unique_ptr<TTask> task);
    void Remove(TTask* task);

    auto begin() const { return tasks_.begin(); }
    auto end() const { return tasks_.end(); }

private:
    std::vector<std::unique_ptr<TTask>> tasks_;
};

} // namespace vst
