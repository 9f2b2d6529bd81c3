#pragma once

#include <QString>

namespace vst {
class TTask;
class TTasksList;
} // namespace vst

namespace vst::cli {

// The task called `name`, or null after telling the user on stderr that there is none;
// `command` is the words after "vst-cli" that the message names.
TTask* FindTaskOrSay(const TTasksList& tasks, const QString& command, const QString& name);

} // namespace vst::cli
