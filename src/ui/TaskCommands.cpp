#include "TaskCommands.h"

#include "TPropTask.h"
#include "TTemplForm.h"

#include "AppCore.h"
#include "AtomicFile.h"
#include "FileCopy.h"
#include "Paths.h"
#include "ShellOps.h"
#include "TaskNames.h"
#include "UiPort.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace vst {

namespace {

// Holds the scheduler and the folder watcher off a task while its dialog is open.
class EditingGuard {
public:
    explicit EditingGuard(TTask& task) : task_(task) { task_.Editing = true; }
    ~EditingGuard() { task_.Editing = false; }
    EditingGuard(const EditingGuard&) = delete;
    EditingGuard& operator=(const EditingGuard&) = delete;

private:
    TTask& task_;
};

// Writes the task file; a failed write is reported, never passed over in silence.
bool SaveTask(const TTask& task) {
    try {
        task.SaveToFile();
        return true;
    } catch (const FileWriteError& error) {
        Ui().ShowMessage(QString::fromUtf8(error.what()), UiPort::Icon::Error);
        return false;
    }
}

} // namespace

TaskCommands::TaskCommands(AppCore& core, QWidget& window)
    : QObject(&window), core_(core), window_(window) {}

bool TaskCommands::IsBusy(const TTask& task) const {
    return core_.IsRunning(task) || core_.IsHeldByArchiveOperation(task);
}

void TaskCommands::ShowBusy() const {
    Ui().ShowMessage(QStringLiteral("The task has started, please wait until it finished."),
                     UiPort::Icon::Warning);
}

void TaskCommands::NewTask() {
    auto task = std::make_unique<TTask>();
    LoadTemplateDefaults(*task, SettingsFile());
    TPropTask dialog(*task, true, &window_);
    dialog.ApplyNewTaskDefaults();
    dialog.Fill();
    if (!core_.Options().IsExactlyOne(opt::TplDisable)) {
        TTemplForm templates(&window_);
        templates.LoadTemplates();
        if (templates.exec() != QDialog::Accepted)
            return;
        templates.ApplyTemplates(*task, dialog);
    }
    dialog.HostPluginPages(core_.Plugins(), core_.Options(), &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.Store();
    SaveTemplateDefaults(*task, SettingsFile());
    task->PDateTime = TTask::NeverRan();
    task->PResult = QStringLiteral("Unknown");
    dialog.SavePluginPages();
    if (!SaveTask(*task))
        return;
    core_.Tasks().Add(std::move(task));
    core_.TaskListChanged();
}

void TaskCommands::EditTask(TTask* task) {
    if (!task)
        return;
    if (IsBusy(*task)) {
        ShowBusy();
        return;
    }
    EditingGuard editing(*task);
    TPropTask dialog(*task, false, &window_);
    dialog.Fill();
    dialog.HostPluginPages(core_.Plugins(), core_.Options(), &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString oldFile = task->FileName();
    dialog.Store();
    dialog.SavePluginPages();
    // The new file is written before the old one goes, so a failed write loses nothing.
    if (SaveTask(*task) && task->FileName() != oldFile)
        QFile::remove(oldFile);
    core_.TaskListChanged();
}

void TaskCommands::DeleteSelected(const QList<TTask*>& tasks) {
    for (TTask* task : tasks)
        DeleteTask(*task);
    core_.TaskListChanged();
}

bool TaskCommands::DeleteTask(TTask& task) {
    if (IsBusy(task)) {
        ShowBusy();
        return false;
    }
    if (!RecycleFile(task.FileName()))
        return false;
    core_.Tasks().Remove(&task);
    return true;
}

void TaskCommands::Duplicate(const QList<TTask*>& tasks) {
    for (const auto& task : core_.Tasks())
        if (IsBusy(*task)) {
            ShowBusy();
            return;
        }
    for (const TTask* task : tasks)
        CopyFileKeepDate(task->FileName(),
                         TasksFolder() + u'/' + UniqueTaskName(task->TaskName) + ".ini");
    core_.Tasks().LoadAll();
    core_.TaskListChanged();
}

} // namespace vst
