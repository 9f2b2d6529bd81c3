/*
 * Reads a process variable by its name in the local 8-bit encoding.
 */
#include "Environment.h"

#include <QtGlobal>

namespace vst {

QString GetEnvVar(const QString& name) {
    if (name.isEmpty())
        return {};
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

} // namespace vst
