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
// newest archive, its last run and its result. A run's progress texts arrive as fast as
// files pass; the view hears of them at most every 100 ms.
class TaskTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Status, BackupDirectory, LastRunTime, Result, ColumnCount };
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

    TTask* TaskAt(int row) const;
    int RowOf(const TTask* task) const;
    State StateOf(const TTask& task) const;

    // Rebuilds every row from the task list (FillTaskList).
    void Reload();

private:
    struct Row {
        TTask* task = nullptr;
        QString newestArchive;
    };
    struct LiveText {
        QString status;
        QString detail;
    };

    void OnRowUpdated(TTask* task, const QString& status, const QString& detail);
    void FlushLiveTexts();
    QString Cell(const Row& row, int column) const;

    AppCore& core_;
    Decoration decoration_;
    std::vector<Row> rows_;
    std::map<const TTask*, LiveText> live_;
    std::vector<const TTask*> dirty_;
    QTimer flushTimer_;
};

} // namespace vst
