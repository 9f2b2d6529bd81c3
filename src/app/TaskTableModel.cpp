/*
 * Shows the core's task list as table rows. rows_ runs parallel to that list and holds just the
 * newest archive's name; the other cells are read from the task when asked, or from live_ while it
 * runs. The core announces each insert and removal before and after it happens, and the model
 * brackets its own change of rows_ with the same two signals. Progress texts are kept by task key
 * and announced together by the flush timer.
 */
#include "TaskTableModel.h"

#include "AppCore.h"
#include "ArchiveNaming.h"
#include "FileCountSize.h"
#include "LocaleFormat.h"

#include <algorithm>

namespace vst {

namespace {

constexpr int kFlushIntervalMs = 100;

// Searches the backup directory, so cells show the copy in rows_ and the search is repeated only
// when the core reports a change or Refresh is called.
QString newestArchiveOf(const TTask& task) {
    TFileCountSize newest;
    return FindNewest(task.TargetPath, ArchiveMask(task.ArcName, task.DTFormat), newest);
}

} // namespace

TaskTableModel::TaskTableModel(AppCore& core, QObject* parent)
    : QAbstractTableModel(parent), core_(core) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &TaskTableModel::FlushLiveTexts);
    connect(&core, &AppCore::TaskRowUpdated, this, &TaskTableModel::OnRowUpdated);
    connect(&core, &AppCore::TasksChanged, this, &TaskTableModel::Refresh);
    connect(&core, &AppCore::ArchivesChanged, this, &TaskTableModel::OnArchivesChanged);
    FollowTaskList();
    // Filled without insert notifications, as no view can be attached before the constructor ends.
    for (const auto& task : core_.Tasks())
        rows_.push_back({newestArchiveOf(*task)});
}

// Qt wants the begin call before the rows change and the end call after. rowCount answers from
// rows_, so it keeps the old count until the second signal of each pair.
void TaskTableModel::FollowTaskList() {
    connect(&core_, &AppCore::TaskAboutToBeAdded, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(&core_, &AppCore::TaskAdded, this, [this](int row) {
        // Asks the core and not TaskAt, whose range check still uses the old count: with 3 rows, a
        // task appended as row 3 would come back as null.
        rows_.insert(rows_.begin() + row, {newestArchiveOf(*core_.Tasks().At(row))});
        endInsertRows();
    });
    connect(&core_, &AppCore::TaskAboutToBeRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        // The key must be read here, while the task is still in the list.
        live_.erase(KeyAt(row));
    });
    connect(&core_, &AppCore::TaskRemoved, this, [this](int row) {
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    });
    connect(&core_, &AppCore::TaskChanged, this, [this](int row) {
        rows_[row].NewestArchive = newestArchiveOf(*TaskAt(row));
        emit dataChanged(index(row, Name), index(row, ColumnCount - 1));
    });
}

int TaskTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TaskTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TaskTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // In the order of the Column enum, which indexes it.
    static const char* const captions[] = {"Name", "Status", "Backup directory", "Last run time",
                                           "Result"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(captions[section]);
}

TTask* TaskTableModel::TaskAt(int row) const {
    return row >= 0 && row < rowCount() ? core_.Tasks().At(row) : nullptr;
}

QString TaskTableModel::KeyAt(int row) const {
    const TTask* task = TaskAt(row);
    return task ? task->TaskName : QString();
}

int TaskTableModel::RowOfKey(const QString& key) const {
    return core_.Tasks().RowOf(core_.Tasks().ByKey(key));
}

// The order of the tests matters. A running task already stores a provisional "Errors" and would
// look failed, and so would a task that never ran if its result is not "Success".
TaskTableModel::State TaskTableModel::StateOf(const TTask& task) const {
    if (core_.IsRunning(task))
        return State::Running;
    if (task.PDateTime == TTask::NeverRan())
        return State::NeverRan;
    if (task.PResult != QLatin1String("Success"))
        return State::Failed;
    return State::Idle;
}

// The row must have a task; data() checks that before it calls.
QString TaskTableModel::Cell(int row, int column) const {
    const TTask& task = *TaskAt(row);
    const auto live = live_.find(task.TaskName);
    // Texts of an ended run can stay in live_ until the next Refresh, so they count only while the
    // task runs.
    const bool running = core_.IsRunning(task) && live != live_.end();
    switch (column) {
    case Name:
        return task.TaskName;
    case Status:
        return running ? live->second.Status : QString();
    case BackupDirectory:
        return running && !live->second.Detail.isEmpty() ? live->second.Detail
                                                         : rows_[row].NewestArchive;
    case LastRunTime:
        // The stored never-ran moment is no time the user should read as a run.
        return task.PDateTime == TTask::NeverRan() ? QString() : FormatDateTime(task.PDateTime);
    case Result:
        // A running task's stored result is the run's provisional "Errors", no result yet.
        return core_.IsRunning(task) ? QString() : task.PResult;
    default:
        return {};
    }
}

QVariant TaskTableModel::data(const QModelIndex& index, int role) const {
    const TTask* task = TaskAt(index.row());
    if (!task)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Cell(index.row(), index.column());
    case Qt::DecorationRole:
        return index.column() == Name && decoration_ ? decoration_(StateOf(*task)) : QVariant();
    case KeyRole:
        return task->TaskName;
    case PickerTextRole:
        return QStringLiteral("%1, template: %2%3, backup directory: %4")
            .arg(task->TaskName, task->ArcName, DateSuffix(task->DTFormat), task->TargetPath);
    default:
        return {};
    }
}

void TaskTableModel::Refresh() {
    for (int row = 0; row < rowCount(); ++row)
        rows_[row].NewestArchive = newestArchiveOf(*TaskAt(row));
    // Texts of runs that ended are of no further use.
    std::erase_if(live_, [this](const auto& entry) {
        const TTask* task = core_.Tasks().ByKey(entry.first);
        return !task || !core_.IsRunning(*task);
    });
    // Without rows there is no last index to name.
    if (rowCount() > 0)
        emit dataChanged(index(0, Name), index(rowCount() - 1, ColumnCount - 1));
}

void TaskTableModel::OnArchivesChanged(const QString& key) {
    const int row = RowOfKey(key);
    if (row < 0)
        return;
    rows_[row].NewestArchive = newestArchiveOf(*TaskAt(row));
    emit dataChanged(index(row, BackupDirectory), index(row, BackupDirectory));
}

// Only the latest text of a task is kept and its key is queued once, so 50 updates within one
// interval cause a single row repaint. An active timer is left alone: restarting it would put the
// flush off for as long as updates keep coming.
void TaskTableModel::OnRowUpdated(const QString& key, const QString& status,
                                  const QString& detail) {
    live_[key] = {status, detail};
    if (std::find(dirty_.begin(), dirty_.end(), key) == dirty_.end())
        dirty_.push_back(key);
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

// The queue is emptied before any signal goes out, so a key that arrives meanwhile waits for the
// next flush. Rows are looked up only now because tasks may have moved or gone since the update.
void TaskTableModel::FlushLiveTexts() {
    for (const QString& key : std::exchange(dirty_, {})) {
        const int row = RowOfKey(key);
        if (row >= 0)
            emit dataChanged(index(row, Name), index(row, ColumnCount - 1));
    }
}

} // namespace vst
