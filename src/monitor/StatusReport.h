#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace vst {

class RunState;
class TTasksList;

// What the fleet view shows of one task of a machine.
struct TaskStatus {
    QString Name;
    QDateTime LastRun; // invalid: the task never ran
    QString Result;    // as stored: "Success", "Errors", "Unknown"
    bool Running = false;
    QString NewestArchive; // file name in the backup directory; empty: none there
};

// Command 5: every task's state as one line of compact JSON, {"tasks": [...]}, so a
// program reads it without scraping the HTML reports. Never empty, so a length 0 always
// means a refused reply. Call it on the main thread, like the other reports.
QStringList StatusReport(const TTasksList& tasks, const RunState& runs);

// One task as the report writes it: name, lastRun (ISO 8601 with the offset, or null),
// result, running and newestArchive (or null).
QJsonObject ToJson(const TaskStatus& task);

// The tasks of a deciphered status report; nullopt when it is not one.
std::optional<std::vector<TaskStatus>> ParseStatusReport(const std::string& report);

} // namespace vst
