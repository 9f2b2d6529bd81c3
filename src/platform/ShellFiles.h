#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace vst {

// Copies the file into the folder under its own name, keeping its modification time:
// written to a temporary name in the folder first, then renamed over any existing file
// without asking. The copy has mode 0600. Throws FileWriteError whose text is the reason
// ("No space left on device"); nothing is left behind then. keepGoing hears the bytes
// copied after each block; false stops the copy the same way, leaving nothing.
using CopyProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
void CopyToFolder(const QString& file, const QString& folder, const CopyProgress& keepGoing = {});

// Moves a file or folder to the freedesktop.org Trash. Returns success; on failure the
// file stays where it was.
bool MoveToTrash(const QString& path);

} // namespace vst
