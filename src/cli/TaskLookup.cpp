/*
 * Looks up a task by name and words the not-found message once, so callers need just a null test.
 */
#include "TaskLookup.h"

#include "TasksList.h"

#include <cstdio>

namespace vst::cli {

TTask* FindTaskOrSay(const TTasksList& tasks, const QString& command, const QString& name) {
    TTask* task = tasks.Find(name);
    if (!task)
        std::fprintf(stderr, "vst-cli %s: no task named '%s'\n", qPrintable(command),
                     qPrintable(name));
    return task;
}

} // namespace vst::cli
