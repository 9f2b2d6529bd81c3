#pragma once

#include <QAbstractTableModel>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

namespace vst {

class AppCore;
class TTask;

// The task view's rows: one per task in list order, with its status while it runs, its
// newest archive, its last run and its result. Rows follow the task list's inserts,
// removals and changes one by one and hold no task pointer: a row reads its task when
// asked. A run's progress texts arrive as fast as files pass; the view hears of them at
// most every 100 ms.
class TaskTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Status, BackupDirectory, LastRunTime, Result, ColumnCount };
    // The task's key (its file name), and the one-line text the task picker shows.
    enum Role { KeyRole = Qt::UserRole, PickerTextRole };
    // What a row's icon shows.
    enum class State { Idle, Running, Failed, NeverRan };
    // The icon for a state (the windows know the pictures).
    using Decoration = std::function<QVariant(State)>;

    explicit TaskTableModel(AppCore& core, QObject* parent = nullptr);

    void SetDecoration(Decoration decoration) { decoration_ = std::move(decoration); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The task of the row, to be used at once and never kept.
    TTask* TaskAt(int row) const;
    QString KeyAt(int row) const;
    // -1 when no task has the key.
    int RowOfKey(const QString& key) const;
    State StateOf(const TTask& task) const;
    // Reads every row's newest archive again (files came or went meanwhile) and drops the
    // texts of runs that ended.
    void Refresh();

private:
    struct Row {
        QString NewestArchive;
    };
    struct LiveText {
        QString Status;
        QString Detail;
    };

    void FollowTaskList();
    void OnRowUpdated(const QString& key, const QString& status, const QString& detail);
    void OnArchivesChanged(const QString& key);
    void FlushLiveTexts();
    QString Cell(int row, int column) const;

    AppCore& core_;
    Decoration decoration_;
    std::vector<Row> rows_;
    std::map<QString, LiveText> live_;
    std::vector<QString> dirty_;
    QTimer flushTimer_;
};

} // namespace vst
