#pragma once

#include <QString>

namespace vst {

// Value of an environment variable of the process; empty when unset.
QString GetEnvVar(const QString& name);

} // namespace vst
