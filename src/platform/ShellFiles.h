#pragma once

#include <QString>

namespace vst {

// Copies the file into the folder under its own name: written to a temporary name in
// the folder first, then renamed over any existing file. Returns success.
bool CopyIntoFolder(const QString& file, const QString& folder);

// Moves a file or folder to the freedesktop.org Trash. Returns success.
bool MoveToTrash(const QString& path);

} // namespace vst
