#pragma once

#include "FolderScan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vst {

// The rule of the size limit (megabytes of 1048576 bytes) on a collection of archives:
// the oldest go first until the collection is strictly below the limit. The archive just
// written (keepName) is never chosen, even when it alone is above the limit. Returns the
// entries to delete, oldest first.
std::vector<FolderEntry> EntriesOverTheLimit(std::vector<FolderEntry> collection,
                                             std::uint32_t maxSizeMb, const QString& keepName);

// Deletes the folder's *.zip files that the rule chooses. Returns the full paths of the
// deleted files; a file that cannot be deleted is left.
QStringList TrimCollection(const QString& folder, std::uint32_t maxSizeMb, const QString& keep);

} // namespace vst
