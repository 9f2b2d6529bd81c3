#pragma once

#include "FolderScan.h"
#include "Task.h"

#include <QSet>
#include <QString>

#include <vector>

namespace vst {

// The archives a task's keep rules keep, by name. Each rule looks at the archives newest
// first and keeps the newest one of each period it counts: Last the newest archives
// themselves, Daily days, Weekly ISO weeks (Monday to Sunday), Monthly months, all by
// the local time of the modification. A rule counts only periods that hold an archive, so
// a machine that was off for a while never loses its older archives to an empty calendar.
// An archive kept by any rule stays; with any rule set the newest archive is always kept.
// With no rule set every archive is kept.
QSet<QString> KeptByRules(std::vector<FolderEntry> archives, const KeepRules& rules);

} // namespace vst
