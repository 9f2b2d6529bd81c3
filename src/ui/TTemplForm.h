#pragma once

#include "TemplateCollection.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TTemplForm;
}

namespace vst {

class TPropTask;
class TTask;

// The template collection offered for a new task: one check box per data location a
// template finds on this machine. "Create" puts the checked lines' include and exclude
// lists into the new task and its properties dialog.
class TTemplForm : public QDialog {
    Q_OBJECT
public:
    explicit TTemplForm(QWidget* parent = nullptr);
    ~TTemplForm() override;

    // Reads the templates of the folder (default: Templates beside the program).
    void LoadTemplates(const QString& templatesFolder = {});
    void ApplyTemplates(TTask& task, TPropTask& properties) const;

private:
    void CheckAll(Qt::CheckState state);
    void InvertAll();

    std::unique_ptr<Ui::TTemplForm> ui_;
    QString folder_;
    QList<TLineTempl> lines_; // indexed by the item's data
};

} // namespace vst
