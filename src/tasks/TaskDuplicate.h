#pragma once

#include <QString>

namespace vst {

class TTask;

// Copies the task's file to Tasks/<copyName>.ini, keeping its modification time. A copy
// whose archives would share names with the source's in one folder (all runs of both
// would then be refused) gets the title made from its own name instead.
// Throws FileWriteError.
void DuplicateTaskFile(const TTask& source, const QString& copyName);

} // namespace vst
