#pragma once

#include "Task.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vst::cli {

// Bad input to "vst-cli task add"; the message names the argument.
class TaskArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A schedule line in the command's own words: "daily 02:30", "weekday 7 03:00",
// "monthly 1 04:00" (seconds may follow the minutes).
std::optional<TSheldueLine> ParseScheduleText(const QString& text);
// The same words for a stored line; lines with other combinations of day, weekday and
// month name each of them.
QString ScheduleText(const TSheldueLine& line);

// A new task from the arguments after "task add", with the defaults a new task of the
// program gets (section Template of vst.ini, title and backup directory from the name).
// Throws TaskArgumentError, or ProtectedValueError when a password is given and the key
// that seals it cannot be read or made. Makes the backup directory, and nothing else, once
// every argument passed.
std::unique_ptr<TTask> TaskFromArguments(const QStringList& arguments);

} // namespace vst::cli
