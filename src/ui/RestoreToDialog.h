#pragma once

#include "RestoreLayout.h"

#include <QDialog>

#include <memory>

namespace Ui {
class RestoreToDialog;
}

namespace vst {

// The question of "Restore to...": the folder to restore an archive into and whether the
// paths below it are the full ones or start at the folders the task backs up. A few of the
// task's includes show where each would go.
class RestoreToDialog : public QDialog {
    Q_OBJECT
public:
    // includes: the task's include entries with their %NAME% references expanded.
    RestoreToDialog(const QString& archive, const QStringList& includes, QWidget* parent = nullptr);
    ~RestoreToDialog() override;

    // The chosen folder (made when it was missing) and layout; valid after Accepted.
    RestoreTarget Target() const;

    void accept() override;

private:
    QString ChosenFolder() const;
    void Browse();
    void ShowExample();

    std::unique_ptr<Ui::RestoreToDialog> ui_;
    QStringList includes_;
    RelativeRestorePaths relative_;
};

} // namespace vst
