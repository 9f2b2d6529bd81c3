#pragma once

#include "FolderScan.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

namespace vst {

class TTask;

// The archive view's rows: first "...", which leads back to the task view, then the
// task's archives found in its backup directory, with size, type and date.
class ArchiveTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { BackupName, Size, Type, Date, ColumnCount };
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

private:
    QString Cell(int row, int column) const;

    Decoration decoration_;
    QString taskKey_;
    QString folder_;
    std::vector<FolderEntry> archives_;
};

} // namespace vst
