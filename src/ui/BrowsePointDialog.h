#pragma once

#include "Catalog.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class BrowsePointDialog;
}

class QSortFilterProxyModel;

namespace vst {

class PointTreeModel;

// "Browse...": the tree of files of one point of a task's backups, to choose files and
// folders of it and restore them to their original place or to a folder.
class BrowsePointDialog : public QDialog {
    Q_OBJECT
public:
    enum class Destination { OriginalPlace, Folder };

    // files: the point's listing (its catalog, or the archive's entries).
    BrowsePointDialog(const QString& archive, const std::vector<CatalogFile>& files,
                      QWidget* Parent = nullptr);
    ~BrowsePointDialog() override;

    // Valid after Accepted: the stored paths of the chosen items and where they go.
    std::vector<std::string> Chosen() const;
    Destination Where() const { return destination_; }

private:
    void ShowChoice();
    void Finish(Destination destination);

    std::unique_ptr<Ui::BrowsePointDialog> ui_;
    PointTreeModel* model_;
    QSortFilterProxyModel* filter_;
    Destination destination_ = Destination::OriginalPlace;
};

} // namespace vst
