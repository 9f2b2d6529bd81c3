#pragma once

#include <QString>
#include <QStringList>

namespace vst {

class RunState;
class TTask;
class TTasksList;

// The monitor's reports as lists of lines; the server sends each line followed by CR LF.
// They read the task list, the backup directories and the log, which belong to the main
// thread: call them there.

// A task's name is green while a run holds it.

// Command 1: each task's settings and schedule.
QStringList TaskReport(const TTasksList& tasks, const RunState& runs, const QString& imageBase);
// Command 2: each task's backup directory with its space and its archives.
QStringList DirsReport(const TTasksList& tasks, const RunState& runs, const QString& imageBase);
// Command 3: the HTML log with its image paths under the image base.
QStringList LogReport(const QString& imageBase);
// Command 5 is StatusReport (StatusReport.h).

// The report of a command; any other command gives no lines.
QStringList BuildReport(int command, const TTasksList& tasks, const RunState& runs,
                        const QString& imageBase);

} // namespace vst
