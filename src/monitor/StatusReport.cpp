/*
 * Writes the state of the backup tasks as one line of JSON and reads such a line back into
 * TaskStatus values. Writing gathers each task's stored result, last run, running state and newest
 * archive, then passes them through ToJson. Parsing uses the same keys, so a key renamed on one
 * side must be renamed on the other.
 */
#include "StatusReport.h"

#include "ArchiveNaming.h"
#include "FileCountSize.h"
#include "RunState.h"
#include "TasksList.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vst {
namespace {

// The newest archive of the task, found the way the main window finds it.
QString newestArchiveOf(const TTask& task) {
    if (task.TargetPath.isEmpty())
        return {};
    TFileCountSize newest;
    // The path counts only if the search also reported at least one file.
    const QString path =
        FindNewest(task.TargetPath, ArchiveMask(task.ArcName, task.DTFormat), newest);
    return newest.Count > 0 ? QFileInfo(path).fileName() : QString();
}

// With its offset from UTC, so a monitor in another time zone reads the same moment.
QDateTime lastRunOf(const TTask& task) {
    // The stored marker for "never ran" becomes an invalid date, whose empty text ToJson then
    // writes as null.
    if (task.PDateTime == TTask::NeverRan())
        return {};
    const QDateTime local = task.PDateTime.toLocalTime();
    // Qt writes the offset in ISO format only for a time that carries one: 14:00 at two hours
    // ahead ends in "14:00:00+02:00".
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Missing or null values fall back to empty text, an invalid date or false; only the name is
// checked, by the caller.
TaskStatus statusFromJson(const QJsonObject& object) {
    TaskStatus status;
    status.Name = object.value(QLatin1String("name")).toString();
    status.LastRun =
        QDateTime::fromString(object.value(QLatin1String("lastRun")).toString(), Qt::ISODate);
    status.Result = object.value(QLatin1String("result")).toString();
    status.Running = object.value(QLatin1String("running")).toBool();
    status.NewestArchive = object.value(QLatin1String("newestArchive")).toString();
    return status;
}

} // namespace

QJsonObject ToJson(const TaskStatus& task) {
    return QJsonObject{{"name", task.Name},
                       {"lastRun", textOrNull(task.LastRun.toString(Qt::ISODate))},
                       {"result", task.Result},
                       {"running", task.Running},
                       {"newestArchive", textOrNull(task.NewestArchive)}};
}

QStringList StatusReport(const TTasksList& tasks, const RunState& runs) {
    QJsonArray list;
    // The values are given by position, so their order must match the fields of TaskStatus.
    for (const auto& task : tasks)
        list.append(ToJson({task->TaskName, lastRunOf(*task), task->PResult, runs.IsBusy(*task),
                            newestArchiveOf(*task)}));
    // The compact form has no line breaks, and those inside texts are escaped, so the report stays
    // a single line.
    const QByteArray line =
        QJsonDocument(QJsonObject{{"tasks", list}}).toJson(QJsonDocument::Compact);
    return {QString::fromUtf8(line)};
}

std::optional<std::vector<TaskStatus>> ParseStatusReport(const std::string& report) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(report).trimmed());
    // Text that isn't JSON gives an empty object and so no array here, which covers parse errors
    // too. An empty array is a valid report without tasks.
    const QJsonValue tasks = document.object().value(QLatin1String("tasks"));
    if (!tasks.isArray())
        return std::nullopt;
    std::vector<TaskStatus> statuses;
    for (const QJsonValue& task : tasks.toArray()) {
        // One bad entry rejects the whole report rather than giving a partial list.
        if (!task.isObject() || !task.toObject().value(QLatin1String("name")).isString())
            return std::nullopt;
        statuses.push_back(statusFromJson(task.toObject()));
    }
    return statuses;
}

} // namespace vst
