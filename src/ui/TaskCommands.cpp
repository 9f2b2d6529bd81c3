#include "TaskCommands.h"

#include "TPropTask.h"
#include "TTemplForm.h"
#include "TaskPassword.h"

#include "AppCore.h"
#include "Paths.h"
#include "ShellOps.h"
#include "TaskDuplicate.h"
#include "TaskNames.h"
#include "UiPort.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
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

// Runs one step of a command; a failure is shown, never passed over in silence.
bool ShownIfFailed(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        Ui().ShowMessage(QString::fromLocal8Bit(error.what()), UiPort::Icon::Error);
        return false;
    }
}

bool SaveTask(const TTask& task) {
    return ShownIfFailed([&task] { task.SaveToFile(); });
}

} // namespace

TaskCommands::TaskCommands(AppCore& core, QWidget& window)
    : QObject(&window), core_(core), window_(window) {}

bool TaskCommands::IsBusy(const TTask& task) const {
    return core_.IsRunning(task) || core_.IsHeldByArchiveOperation(task);
}

TTask* LookUpTask(AppCore& core, const QString& key) {
    TTask* task = core.Tasks().ByKey(key);
    if (!task)
        Ui().ShowMessage(QStringLiteral("The task \"%1\" no longer exists.").arg(key),
                         UiPort::Icon::Warning);
    return task;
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
    // A task file that cannot be written brings the dialog back with what was typed.
    do {
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.Store();
        task->PDateTime = TTask::NeverRan();
        task->PResult = QStringLiteral("Unknown");
        dialog.SavePluginPages();
    } while (!SaveTask(*task));
    const TTask& added = core_.Tasks().Add(std::move(task));
    // The task is there whether or not the defaults for the next one can be kept.
    ShownIfFailed([&added] { SaveTemplateDefaults(added, SettingsFile()); });
}

void TaskCommands::EditTask(const QString& key) {
    TTask* task = LookUpTask(core_, key);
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
    const QString oldName = task->TaskName;
    // The new file is written before the old one goes, so a failed write loses nothing;
    // the task goes back to what its file holds and the dialog comes back.
    while (dialog.exec() == QDialog::Accepted) {
        dialog.Store();
        dialog.SavePluginPages();
        if (SaveTask(*task)) {
            if (task->TaskName != oldName)
                QFile::remove(TasksFolder() + u'/' + oldName + ".ini");
            break;
        }
        task->TaskName = oldName;
        ShownIfFailed([task] { task->LoadFromFile(); });
    }
    core_.Tasks().NoteChanged(*task);
}

void TaskCommands::ChangePassword(const QString& key) {
    TTask* task = LookUpTask(core_, key);
    if (!task)
        return;
    EditingGuard editing(*task);
    ChangeTaskPassword(&window_, *task, true, UiPort::Icon::Information);
}

void TaskCommands::DeleteSelected(const QStringList& keys) {
    // Each question lets the list reload: every task is looked up when its turn comes.
    for (const QString& key : keys)
        if (TTask* task = LookUpTask(core_, key))
            DeleteTask(*task);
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

void TaskCommands::Duplicate(const QStringList& keys) {
    for (const auto& task : core_.Tasks())
        if (IsBusy(*task)) {
            ShowBusy();
            return;
        }
    // One copy that fails is shown and the others are still made.
    for (const QString& key : keys)
        if (const TTask* task = LookUpTask(core_, key))
            ShownIfFailed([task] { DuplicateTaskFile(*task, UniqueTaskName(task->TaskName)); });
    core_.Tasks().LoadAll();
}

} // namespace vst
