/*
 * Runs one dialog in two forms, told apart by promptForm_. The constructor starts the change form
 * with no stored password; SetStoredPassword sets what accept compares against, while
 * SetPromptForm hides the new-password fields and makes accept skip its checks. The typed text is
 * read back through NewPassword or CurrentPassword.
 */
#include "TPass.h"

#include "EnterMovesFocus.h"
#include "ui_TPass.h"

#include "UiPort.h"

#include <QPushButton>

namespace vst {

TPass::TPass(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TPass>()) {
    ui_->setupUi(this);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &TPass::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &TPass::reject);
    ui_->buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    ui_->buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    InstallEnterMovesFocus(*this);
    SetStoredPassword({});
}

TPass::~TPass() = default;

// An empty password leaves nothing to confirm, so the current-password field is disabled and
// typing starts in the first new-password field.
void TPass::SetStoredPassword(const QString& password) {
    stored_ = password;
    ui_->curr->setEnabled(!password.isEmpty());
    ui_->currLabel->setEnabled(!password.isEmpty());
    (password.isEmpty() ? ui_->pass1 : ui_->curr)->setFocus();
}

// Nothing sets promptForm_ back, so the dialog keeps this form. The field must be enabled here
// because the constructor's empty stored password left it disabled.
void TPass::SetPromptForm(const QString& prompt) {
    promptForm_ = true;
    for (QWidget* widget :
         {static_cast<QWidget*>(ui_->pass1), static_cast<QWidget*>(ui_->pass2),
          static_cast<QWidget*>(ui_->pass1Label), static_cast<QWidget*>(ui_->pass2Label)})
        widget->hide();
    // The prompt names the archive: it takes a row of its own and wraps there, so a long
    // name neither widens the dialog past the screen nor narrows the field.
    ui_->fields->setRowWrapPolicy(QFormLayout::WrapAllRows);
    ui_->currLabel->setText(prompt);
    ui_->curr->setEnabled(true);
    ui_->currLabel->setEnabled(true);
    ui_->curr->setFocus();
    adjustSize();
}

QString TPass::NewPassword() const {
    return ui_->pass1->text();
}

QString TPass::CurrentPassword() const {
    return ui_->curr->text();
}

// Returning before QDialog::accept keeps the dialog open: "ab" repeated as "ac" stops at the first
// check, before the current password is compared.
void TPass::accept() {
    if (!promptForm_) {
        if (ui_->pass1->text() != ui_->pass2->text()) {
            Ui().ShowMessage(
                QStringLiteral("The paswords entered do not match. Please reenter them!"),
                UiPort::Icon::Error);
            return;
        }
        if (!stored_.isEmpty() && ui_->curr->text() != stored_) {
            Ui().ShowMessage(QStringLiteral("The password is invalid!"), UiPort::Icon::Error);
            return;
        }
    }
    QDialog::accept();
}

} // namespace vst
