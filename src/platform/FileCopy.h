#pragma once

#include <QString>

namespace vst {

// Creates or replaces the destination with the source's bytes (whole or not at all) and
// gives it the source's modification time. Throws FileWriteError.
void CopyFileKeepDate(const QString& source, const QString& destination);

} // namespace vst
