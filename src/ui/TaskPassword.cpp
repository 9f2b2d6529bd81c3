#include "TaskPassword.h"

#include "TPass.h"

#include "Task.h"

#include <stdexcept>

namespace vst {

bool ChangeTaskPassword(QWidget* parent, TTask& task, bool writeFile, UiPort::Icon icon) {
    TPass dialog(parent);
    dialog.SetStoredPassword(task.Password);
    if (dialog.exec() != QDialog::Accepted || dialog.NewPassword() == task.Password)
        return false;
    const TTask::PasswordState previous = task.CurrentPassword();
    task.SetPassword(dialog.NewPassword());
    if (writeFile) {
        try {
            task.SaveToFile();
        } catch (const std::exception& error) {
            // Memory and file keep the same password: the old one.
            task.RestorePassword(previous);
            Ui().ShowMessage(QString::fromLocal8Bit(error.what()), UiPort::Icon::Error);
            return false;
        }
    }
    Ui().ShowMessage(QStringLiteral("Password has been changed!"), icon);
    return true;
}

} // namespace vst
