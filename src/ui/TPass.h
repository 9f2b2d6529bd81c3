#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TPass;
}

namespace vst {

// The password dialog. Change form: a task's password, checked against the present one
// and confirmed. Prompt form: asks once for the password of an archive.
class TPass : public QDialog {
    Q_OBJECT
public:
    explicit TPass(QWidget* parent = nullptr);
    ~TPass() override;

    // Change form: the task's present password (empty when it has none).
    void SetStoredPassword(const QString& password);
    // Prompt form: one field under the prompt ("Enter the password for <archive>").
    void SetPromptForm(const QString& prompt);

    QString NewPassword() const;
    QString CurrentPassword() const;

    void accept() override;

private:
    std::unique_ptr<Ui::TPass> ui_;
    QString stored_;
    bool promptForm_ = false;
};

} // namespace vst
