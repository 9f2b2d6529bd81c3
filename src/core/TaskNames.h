#pragma once

#include <QString>

namespace vst {

// A task name not yet used: the base without a trailing whole number (other than -1),
// trimmed, followed by " " and the first n >= 1 for which TasksFolder() holds no
// "<stem> <n>.ini". "Daily 3" gives "Daily 1" when that name is free.
QString UniqueTaskName(const QString& base);

} // namespace vst
