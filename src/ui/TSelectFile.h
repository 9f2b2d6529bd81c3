#pragma once

#include <QDialog>
#include <QFileSystemModel>

#include <memory>

namespace Ui {
class TSelectFile;
}

namespace vst {

class TPropTask;

// The file and mask browser of the task properties dialog: folders, files and hidden
// entries of one folder, the chain of folders above it, and a mask field. "Add" hands
// paths to the properties dialog's list shown; the window stays open until "Finish".
class TSelectFile : public QDialog {
    Q_OBJECT
public:
    TSelectFile(TPropTask& target, QWidget* parent = nullptr);
    ~TSelectFile() override;

    void ShowFolder(const QString& folder);
    QString Folder() const { return folder_; }
    // The model's rows of the folder shown have been read.
    bool FolderLoaded() const { return loaded_; }

    void Add();

signals:
    void FolderReady();

private:
    void FillFolderChain();
    void RowChanged(const QModelIndex& current);
    void OpenRow(const QModelIndex& index);

    std::unique_ptr<Ui::TSelectFile> ui_;
    TPropTask& target_;
    QFileSystemModel model_;
    QString folder_;
    bool loaded_ = false;
};

} // namespace vst
