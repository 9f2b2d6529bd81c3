#include "TaskTableModel.h"

#include "AppCore.h"
#include "ArchiveNaming.h"
#include "FileCountSize.h"
#include "LocaleFormat.h"

#include <algorithm>

namespace vst {

namespace {

constexpr int flushIntervalMs = 100;

QString NewestArchive(const TTask& task) {
    TFileCountSize newest;
    return FindNewest(task.TargetPath, ArchiveMask(task.ArcName, task.DTFormat), newest);
}

} // namespace

TaskTableModel::TaskTableModel(AppCore& core, QObject* parent)
    : QAbstractTableModel(parent), core_(core) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(flushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &TaskTableModel::FlushLiveTexts);
    connect(&core, &AppCore::TaskRowUpdated, this, &TaskTableModel::OnRowUpdated);
    connect(&core, &AppCore::TasksChanged, this, &TaskTableModel::Reload);
    connect(&core, &AppCore::ArchivesChanged, this, [this](TTask* task) {
        const int row = RowOf(task);
        if (row < 0)
            return;
        rows_[row].newestArchive = NewestArchive(*task);
        emit dataChanged(index(row, BackupDirectory), index(row, BackupDirectory));
    });
    Reload();
}

int TaskTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TaskTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TaskTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const captions[] = {"Name", "Status", "Backup directory", "Last run time",
                                           "Result"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(captions[section]);
}

TTask* TaskTableModel::TaskAt(int row) const {
    return row >= 0 && row < rowCount() ? rows_[row].task : nullptr;
}

int TaskTableModel::RowOf(const TTask* task) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [task](const Row& row) { return row.task == task; });
    return found == rows_.end() ? -1 : int(found - rows_.begin());
}

TaskTableModel::State TaskTableModel::StateOf(const TTask& task) const {
    if (core_.Runs().IsBusy(task))
        return State::Running;
    if (task.PDateTime == TTask::NeverRan())
        return State::NeverRan;
    if (task.PResult != QLatin1String("Success"))
        return State::Failed;
    return State::Idle;
}

QString TaskTableModel::Cell(const Row& row, int column) const {
    const TTask& task = *row.task;
    const auto live = live_.find(&task);
    const bool running = core_.Runs().IsBusy(task) && live != live_.end();
    switch (column) {
    case Name:
        return task.TaskName;
    case Status:
        return running ? live->second.status : QString();
    case BackupDirectory:
        return running && !live->second.detail.isEmpty() ? live->second.detail : row.newestArchive;
    case LastRunTime:
        // The stored never-ran moment is no time the user should read as a run.
        return task.PDateTime == TTask::NeverRan() ? QString() : FormatDateTime(task.PDateTime);
    case Result:
        // A running task's stored result is the run's provisional "Errors", no result yet.
        return core_.Runs().IsBusy(task) ? QString() : task.PResult;
    default:
        return {};
    }
}

QVariant TaskTableModel::data(const QModelIndex& index, int role) const {
    const TTask* task = TaskAt(index.row());
    if (!task)
        return {};
    if (role == Qt::DisplayRole)
        return Cell(rows_[index.row()], index.column());
    if (role == Qt::DecorationRole && index.column() == Name && decoration_)
        return decoration_(StateOf(*task));
    return {};
}

void TaskTableModel::Reload() {
    beginResetModel();
    rows_.clear();
    for (const auto& task : core_.Tasks())
        rows_.push_back({task.get(), NewestArchive(*task)});
    // Texts of runs that ended are of no further use.
    std::erase_if(live_, [this](const auto& entry) { return !core_.Runs().IsBusy(*entry.first); });
    dirty_.clear();
    endResetModel();
}

void TaskTableModel::OnRowUpdated(TTask* task, const QString& status, const QString& detail) {
    live_[task] = {status, detail};
    if (std::find(dirty_.begin(), dirty_.end(), task) == dirty_.end())
        dirty_.push_back(task);
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

void TaskTableModel::FlushLiveTexts() {
    for (const TTask* task : std::exchange(dirty_, {})) {
        const int row = RowOf(task);
        if (row >= 0)
            emit dataChanged(index(row, Name), index(row, ColumnCount - 1));
    }
}

} // namespace vst
