#pragma once

#include "Catalog.h"
#include "FolderScan.h"

#include <QAbstractTableModel>
#include <QHash>

#include <functional>
#include <string>
#include <vector>

namespace vst {

class TTask;

// The archive view's rows: first "...", which leads back to the task view, then the
// task's archives found in its backup directory, with size, type, date and kind (full,
// incremental or differential, from the archive's catalog). A catalog is read when its
// row is first shown or sorted, once per archive file and modification time.
class ArchiveTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { BackupName, Size, Type, Date, Kind, ColumnCount };
    enum class RowKind { Up, Archive };
    using Decoration = std::function<QVariant(RowKind)>;

    static constexpr const char* UpCaption = "...";

    explicit ArchiveTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetDecoration(Decoration decoration) { decoration_ = std::move(decoration); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Lists the task's archives (FillArchiveList); the "..." row refers to the task, by
    // its key. No task: no archives.
    void Fill(const TTask* task);
    const QString& TaskKey() const { return taskKey_; }
    int ArchiveCount() const { return int(archives_.size()); }
    bool IsUpRow(int row) const { return row == 0; }
    // The archive's full path; empty for the "..." row.
    QString ArchivePath(int row) const;
    // Orders two archive rows by date so that the members of a chain stay together: by
    // the date of the full backup each builds on, then by their own.
    int CompareChainDates(int rowA, int rowB) const;

private:
    // What the view takes from an archive's catalog.
    struct PointInfo {
        QDateTime Modified;
        bool Readable = true;
        BackupKind Kind = BackupKind::Full;
        QString Base; // file name of the archive it builds on
    };

    QString Cell(int row, int column) const;
    const PointInfo& PointOf(int row) const;
    // The row of the full backup the archive's chain starts with (itself for a full one).
    int ChainStart(int row) const;

    Decoration decoration_;
    QString taskKey_;
    QString folder_;
    std::vector<FolderEntry> archives_;
    std::string password_;
    // By full path; kept over refills, so that an unchanged archive is read once.
    mutable QHash<QString, PointInfo> points_;
};

} // namespace vst
