#include "TaskPassword.h"

#include "TPass.h"

#include "Task.h"

namespace vst {

bool ChangeTaskPassword(QWidget* parent, TTask& task, bool writeFile, UiPort::Icon icon) {
    TPass dialog(parent);
    dialog.SetStoredPassword(task.Password);
    if (dialog.exec() != QDialog::Accepted || dialog.NewPassword() == task.Password)
        return false;
    task.SetPassword(dialog.NewPassword());
    if (writeFile)
        task.SaveToFile();
    Ui().ShowMessage(QStringLiteral("Password has been changed!"), icon);
    return true;
}

} // namespace vst
