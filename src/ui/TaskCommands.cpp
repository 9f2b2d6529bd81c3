#include "TaskCommands.h"

#include "TPropTask.h"
#include "TTemplForm.h"
#include "TaskPassword.h"

#include "AppCore.h"
#include "Paths.h"
#include "UiPort.h"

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

} // namespace

TaskCommands::TaskCommands(AppCore& core, QWidget& window)
    : QObject(&window), core_(core), window_(window) {}

QString TaskCommands::NewTask() {
    auto task = std::make_unique<TTask>();
    LoadTemplateDefaults(*task, SettingsFile());
    TPropTask dialog(*task, true, &window_);
    dialog.ApplyNewTaskDefaults();
    dialog.Fill();
    if (!core_.Options().IsExactlyOne(opt::TplDisable)) {
        TTemplForm templates(&window_);
        templates.LoadTemplates();
        if (templates.exec() != QDialog::Accepted)
            return {};
        templates.ApplyTemplates(*task, dialog);
    }
    dialog.HostPluginPages(core_.Plugins(), core_.Options(), &window_);
    // A task file that cannot be written brings the dialog back with what was typed.
    QString key;
    do {
        if (dialog.exec() != QDialog::Accepted)
            return {};
        dialog.Store();
        task->PDateTime = TTask::NeverRan();
        task->PResult = QStringLiteral("Unknown");
        dialog.SavePluginPages();
        key = task->TaskName;
    } while (!core_.AddTask(task));
    return key;
}

void TaskCommands::EditTask(const QString& key) {
    TTask* task = core_.FindTaskOrSayGone(key);
    if (!task || core_.RefusedAsBusy(*task))
        return;
    EditingGuard editing(*task);
    TPropTask dialog(*task, false, &window_);
    dialog.Fill();
    dialog.HostPluginPages(core_.Plugins(), core_.Options(), &window_);
    const QString oldName = task->TaskName;
    // A task file that cannot be written brings the dialog back.
    while (dialog.exec() == QDialog::Accepted) {
        dialog.Store();
        dialog.SavePluginPages();
        if (core_.StoreEditedTask(*task, oldName))
            break;
    }
    // Also after Cancel: the dialog's password button may have stored a new password.
    core_.TaskStored(*task);
}

void TaskCommands::ChangePassword(const QString& key) {
    TTask* task = core_.FindTaskOrSayGone(key);
    if (!task)
        return;
    EditingGuard editing(*task);
    ChangeTaskPassword(
        &window_, task->Password,
        [this, &key](const QString& password) { return core_.ChangePassword(key, password); },
        UiPort::Icon::Information);
}

void TaskCommands::DeleteSelected(const QStringList& keys) {
    // Each question lets the list reload: every task is looked up when its turn comes.
    for (const QString& key : keys)
        core_.DeleteTask(key);
}

void TaskCommands::Duplicate(const QStringList& keys) {
    core_.DuplicateTasks(keys);
}

} // namespace vst
