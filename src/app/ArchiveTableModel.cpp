/*
 * Shows one task's archives as table rows behind a leading "..." row, so row r stands for
 * archives_[r - 1]. Fill swaps the folder, the password and the scanned list inside one model
 * reset, and data then builds each cell on demand through Cell. The kind column and the chain sort
 * both go through PointOf, which reads a catalog with the stored password and keeps the result in
 * points_.
 */
#include "ArchiveTableModel.h"

#include "ArchiveNaming.h"
#include "ListCompare.h"
#include "LocaleFormat.h"
#include "Task.h"

#include <QDir>
#include <QMimeDatabase>

#include <algorithm>
#include <tuple>

namespace vst {

int ArchiveTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1 + int(archives_.size());
}

int ArchiveTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const captions[] = {"Backup name", "Size", "Type", "Date", "Kind"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(captions[section]);
}

QString ArchiveTableModel::ArchivePath(int row) const {
    if (row <= 0 || row > int(archives_.size()))
        return {};
    return QDir(folder_).filePath(archives_[row - 1].Name);
}

QString ArchiveTableModel::Cell(int row, int column) const {
    // Row 0 has no entry in archives_, so it has to be answered before the row - 1 below.
    if (IsUpRow(row))
        return column == BackupName ? QString::fromLatin1(UpCaption) : QString();
    const FolderEntry& archive = archives_[row - 1];
    switch (column) {
    case BackupName:
        return ArchivePath(row);
    case Size:
        return GroupThousands(QString::number(archive.Size), u' ');
    case Type:
        // The type is told from the file name alone, so drawing a row doesn't open the archive for
        // it.
        return QMimeDatabase()
            .mimeTypeForFile(ArchivePath(row), QMimeDatabase::MatchExtension)
            .comment();
    case Date:
        return FormatDateTime(archive.Modified);
    case Kind:
        return PointOf(row).Readable ? BackupKindName(PointOf(row).Kind)
                                     : QStringLiteral("Unreadable catalog");
    default:
        return {};
    }
}

QVariant ArchiveTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return Cell(index.row(), index.column());
    if (role == Qt::DecorationRole && index.column() == BackupName && decoration_)
        return decoration_(IsUpRow(index.row()) ? RowKind::Up : RowKind::Archive);
    return {};
}

void ArchiveTableModel::Fill(const TTask* task) {
    beginResetModel();
    taskKey_ = task ? task->TaskName : QString();
    archives_.clear();
    folder_.clear();
    password_.clear();
    // With a null task the members cleared above stay empty, and only the "..." row is left.
    if (task) {
        folder_ = task->TargetPath;
        password_ = task->Password.toStdString();
        archives_ = ScanFolder(folder_, ArchiveMask(task->ArcName, task->DTFormat), false);
    }
    endResetModel();
}

const ArchiveTableModel::PointInfo& ArchiveTableModel::PointOf(int row) const {
    const QString path = ArchivePath(row);
    const QDateTime& modified = archives_[std::size_t(row - 1)].Modified;
    PointInfo& info = points_[path];
    // An invalid date never counts as a match: a newly inserted entry has one too, and would
    // otherwise pass for a catalog already read.
    if (info.Modified == modified && modified.isValid())
        return info;
    info = PointInfo();
    info.Modified = modified;
    try {
        // When no catalog comes back the defaults stand: readable, full, no base.
        if (const std::optional<Catalog> catalog = ReadCatalog(path, password_)) {
            info.Kind = catalog->Kind;
            info.Base = QString::fromStdString(catalog->Base);
        }
    } catch (const CatalogError&) {
        // Shown in the row; a restore of it says why.
        info.Readable = false;
    }
    return info;
}

// Follows the Base names from row to row: if row 3 builds on row 2 and row 2 on row 1, the answer
// is 1. A base that isn't in the list ends the walk at the last archive reached.
int ArchiveTableModel::ChainStart(int row) const {
    // A chain is at most as long as the collection; a loop of bases ends there too.
    for (std::size_t step = 0; step < archives_.size(); ++step) {
        const QString& base = PointOf(row).Base;
        const auto found =
            std::find_if(archives_.begin(), archives_.end(),
                         [&](const FolderEntry& entry) { return entry.Name == base; });
        if (base.isEmpty() || found == archives_.end())
            break;
        row = int(found - archives_.begin()) + 1;
    }
    return row;
}

int ArchiveTableModel::CompareChainDates(int rowA, int rowB) const {
    const auto key = [this](int row) {
        const int start = ChainStart(row);
        // The start's row comes second so that two chains whose starts share a date don't mix. A
        // full backup of the 1st, its incremental of the 5th and another full one of the 3rd sort
        // as 1st, 5th, 3rd.
        return std::tuple(archives_[std::size_t(start - 1)].Modified, start,
                          archives_[std::size_t(row - 1)].Modified);
    };
    const auto a = key(rowA);
    const auto b = key(rowB);
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace vst
