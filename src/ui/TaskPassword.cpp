/*
 * Runs the password dialog and passes an accepted, changed password to the caller's store
 * function.
 */
#include "TaskPassword.h"

#include "TPass.h"

namespace vst {

bool ChangeTaskPassword(QWidget* parent, const QString& stored,
                        const std::function<bool(const QString&)>& store, UiPort::Icon icon) {
    TPass dialog(parent);
    dialog.SetStoredPassword(stored);
    // Tested left to right, so store is not called after Cancel or for an unchanged password.
    if (dialog.exec() != QDialog::Accepted || dialog.NewPassword() == stored ||
        !store(dialog.NewPassword()))
        return false;
    Ui().ShowMessage(QStringLiteral("Password has been changed!"), icon);
    return true;
}

} // namespace vst
