#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vst {

// Deletes the oldest *.zip files of the folder until the collection is below the limit
// (megabytes of 1048576 bytes). The archive just written (keep) is never deleted, even
// when it alone is above the limit. Returns the full paths of the deleted files; a file
// that cannot be deleted is left.
QStringList TrimCollection(const QString& folder, std::uint32_t maxSizeMb, const QString& keep);

} // namespace vst
