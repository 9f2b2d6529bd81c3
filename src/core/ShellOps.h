#pragma once

#include "ShellFiles.h" // CopyToFolder

#include <QString>

namespace vst {

// Asks the user through the UI port, then moves the file or folder to the Trash.
// Returns true only when it was moved: false when it does not exist, the user said No,
// or the move failed. Shows no message of its own.
bool RecycleFile(const QString& path);

} // namespace vst
