#include "ArchiveTableModel.h"

#include "ArchiveNaming.h"
#include "ListCompare.h"
#include "LocaleFormat.h"
#include "Task.h"

#include <QDir>
#include <QMimeDatabase>

namespace vst {

int ArchiveTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1 + int(archives_.size());
}

int ArchiveTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const captions[] = {"Backup name", "Size", "Type", "Date"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(captions[section]);
}

QString ArchiveTableModel::ArchivePath(int row) const {
    if (row <= 0 || row > int(archives_.size()))
        return {};
    return QDir(folder_).filePath(archives_[row - 1].name);
}

QString ArchiveTableModel::Cell(int row, int column) const {
    if (IsUpRow(row))
        return column == BackupName ? QString::fromLatin1(UpCaption) : QString();
    const FolderEntry& archive = archives_[row - 1];
    switch (column) {
    case BackupName:
        return ArchivePath(row);
    case Size:
        return GroupThousands(QString::number(archive.size), u' ');
    case Type:
        return QMimeDatabase()
            .mimeTypeForFile(ArchivePath(row), QMimeDatabase::MatchExtension)
            .comment();
    case Date:
        return FormatDateTime(archive.modified);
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
    if (task) {
        folder_ = task->TargetPath;
        archives_ = ScanFolder(folder_, ArchiveMask(task->ArcName, task->DTFormat), false);
    }
    endResetModel();
}

} // namespace vst
