/*
 * Turns a flat list of catalog paths into a tree once, in the constructor, and then only answers
 * queries on it. Each valid index carries a pointer to its node, and NodeOf maps an invalid index
 * to the hidden root, so top-level items need no special case in index or rowCount. Nodes are
 * neither moved nor removed while the model lives, which keeps those pointers and the stored rows
 * valid.
 */
#include "PointTreeModel.h"

#include "ListCompare.h"
#include "LocaleFormat.h"

#include <QDateTime>

namespace vst {

struct PointTreeModel::Node {
    Node* Parent = nullptr;
    // Position in the parent's Children, kept so that parent() needs no search.
    int Row = 0;
    std::string Name;
    std::string Path;
    bool Folder = true;
    // Known from the listing; a folder only implied has no size nor date.
    bool Listed = false;
    std::uint64_t Size = 0;
    std::int64_t TimeNs = 0;
    std::vector<std::unique_ptr<Node>> Children;
};

PointTreeModel::PointTreeModel(const std::vector<CatalogFile>& files, QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {
    for (const CatalogFile& file : files) {
        if (file.Path == kCatalogEntry)
            continue;
        const bool folder = file.Path.ends_with('/');
        const std::string path = folder ? file.Path.substr(0, file.Path.size() - 1) : file.Path;
        Node* node = root_.get();
        // For "a/b" the parts are [0, 1) and [2, 3); start then becomes 4, past the size of 3, and
        // the loop ends. At the last part find gives npos, which min cuts to the path's length.
        for (std::size_t start = 0; start <= path.size();) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            node = &Child(*node, path.substr(start, end - start));
            start = end + 1;
        }
        // Only the last node gets the entry's data. Folders made on the way keep their defaults
        // until an entry of their own turns up, before or after their contents.
        node->Folder = folder;
        node->Listed = true;
        node->Size = file.Size;
        node->TimeNs = file.TimeNs;
    }
}

// Defined here because destroying root_ needs the complete Node, which the header only declares.
PointTreeModel::~PointTreeModel() = default;

// Returns the child of that name, appending it if there is none, so paths with a common beginning
// share their folders.
PointTreeModel::Node& PointTreeModel::Child(Node& parent, const std::string& name) {
    for (const auto& child : parent.Children)
        if (child->Name == name)
            return *child;
    auto child = std::make_unique<Node>();
    child->Parent = &parent;
    child->Row = int(parent.Children.size());
    child->Name = name;
    child->Path = parent.Path.empty() ? name : parent.Path + '/' + name;
    parent.Children.push_back(std::move(child));
    return *parent.Children.back();
}

PointTreeModel::Node* PointTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex PointTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = NodeOf(parent);
    if (row < 0 || row >= int(node->Children.size()) || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column, node->Children[std::size_t(row)].get());
}

QModelIndex PointTreeModel::parent(const QModelIndex& child) const {
    const Node* node = NodeOf(child);
    // The root is never shown as an item, so its children report an invalid parent.
    if (!child.isValid() || node->Parent == root_.get())
        return {};
    return createIndex(node->Parent->Row, 0, node->Parent);
}

int PointTreeModel::rowCount(const QModelIndex& parent) const {
    // Only the first column carries children, matching the column 0 that parent() gives its
    // indexes.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(NodeOf(parent)->Children.size());
}

int PointTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant PointTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Node& node = *NodeOf(index);
    // Nanoseconds to milliseconds: 1'500'000'000 becomes 1500. The sort role below uses the full
    // value, so times within the same millisecond still sort apart.
    const std::int64_t ms = node.TimeNs / 1'000'000;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name:
            return QString::fromStdString(node.Name);
        case Size:
            return node.Folder ? QString() : GroupThousands(QString::number(node.Size), u' ');
        case Date:
            return node.Listed ? FormatDateTime(QDateTime::fromMSecsSinceEpoch(ms)) : QString();
        }
    }
    if (role == SortRole) {
        switch (index.column()) {
        case Name:
            return QString::fromStdString(node.Name).toLower();
        case Size:
            return qulonglong(node.Size);
        case Date:
            return qlonglong(node.TimeNs);
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant PointTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const captions[] = {"Name", "Size", "Date"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(captions[section]);
}

std::string PointTreeModel::PathOf(const QModelIndex& index) const {
    return NodeOf(index)->Path;
}

} // namespace vst
