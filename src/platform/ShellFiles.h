#pragma once

#include <QString>

namespace vst {

// Copies the file into the folder under its own name, keeping its modification time:
// written to a temporary name in the folder first, then renamed over any existing file
// without asking. Returns success.
bool CopyToFolder(const QString& file, const QString& folder);

// Moves a file or folder to the freedesktop.org Trash. Returns success; on failure the
// file stays where it was.
bool MoveToTrash(const QString& path);

} // namespace vst
