#include "PointTreeModel.h"

#include "ListCompare.h"
#include "LocaleFormat.h"

#include <QDateTime>

namespace vst {

struct PointTreeModel::Node {
    Node* parent = nullptr;
    int row = 0;
    std::string name;
    std::string path;
    bool folder = true;
    // Known from the listing; a folder only implied has no size nor date.
    bool listed = false;
    std::uint64_t size = 0;
    std::int64_t timeNs = 0;
    std::vector<std::unique_ptr<Node>> children;
};

PointTreeModel::PointTreeModel(const std::vector<CatalogFile>& files, QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {
    for (const CatalogFile& file : files) {
        if (file.Path == kCatalogEntry)
            continue;
        const bool folder = file.Path.ends_with('/');
        const std::string path = folder ? file.Path.substr(0, file.Path.size() - 1) : file.Path;
        Node* node = root_.get();
        for (std::size_t start = 0; start <= path.size();) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            node = &Child(*node, path.substr(start, end - start));
            start = end + 1;
        }
        node->folder = folder;
        node->listed = true;
        node->size = file.Size;
        node->timeNs = file.TimeNs;
    }
}

PointTreeModel::~PointTreeModel() = default;

PointTreeModel::Node& PointTreeModel::Child(Node& parent, const std::string& name) {
    for (const auto& child : parent.children)
        if (child->name == name)
            return *child;
    auto child = std::make_unique<Node>();
    child->parent = &parent;
    child->row = int(parent.children.size());
    child->name = name;
    child->path = parent.path.empty() ? name : parent.path + '/' + name;
    parent.children.push_back(std::move(child));
    return *parent.children.back();
}

PointTreeModel::Node* PointTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex PointTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = NodeOf(parent);
    if (row < 0 || row >= int(node->children.size()) || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column, node->children[std::size_t(row)].get());
}

QModelIndex PointTreeModel::parent(const QModelIndex& child) const {
    const Node* node = NodeOf(child);
    if (!child.isValid() || node->parent == root_.get())
        return {};
    return createIndex(node->parent->row, 0, node->parent);
}

int PointTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(NodeOf(parent)->children.size());
}

int PointTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant PointTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Node& node = *NodeOf(index);
    const std::int64_t ms = node.timeNs / 1'000'000;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name:
            return QString::fromStdString(node.name);
        case Size:
            return node.folder ? QString() : GroupThousands(QString::number(node.size), u' ');
        case Date:
            return node.listed ? FormatDateTime(QDateTime::fromMSecsSinceEpoch(ms)) : QString();
        }
    }
    if (role == SortRole) {
        switch (index.column()) {
        case Name:
            return QString::fromStdString(node.name).toLower();
        case Size:
            return qulonglong(node.size);
        case Date:
            return qlonglong(node.timeNs);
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
    return NodeOf(index)->path;
}

} // namespace vst
