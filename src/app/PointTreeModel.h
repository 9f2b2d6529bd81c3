#pragma once

#include "Catalog.h"

#include <QAbstractItemModel>

#include <memory>
#include <string>
#include <vector>

namespace vst {

// The files of one point as a tree for the browse window: name, size and date. The
// folders a listing only implies (the parents of its paths) are items too.
class PointTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { Name, Size, Date, ColumnCount };
    // Sizes and times as numbers, names without case, for sorting.
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit PointTreeModel(const std::vector<CatalogFile>& files, QObject* parent = nullptr);
    ~PointTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The stored path of an item, a folder's without its trailing "/".
    std::string PathOf(const QModelIndex& index) const;

private:
    struct Node;
    Node* NodeOf(const QModelIndex& index) const;
    Node& Child(Node& parent, const std::string& name);

    std::unique_ptr<Node> root_;
};

} // namespace vst
