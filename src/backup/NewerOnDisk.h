#pragma once

#include "ZipDirectory.h"

#include <string>
#include <vector>

namespace vst {

// The entries a restore in place would write over a file that changed after the
// backup: the file at "/" + stored name is later than the entry's DOS time by more than
// that time's two-second precision. Stored names, in archive order.
std::vector<std::string> NewerFilesOnDisk(const TZipDirArray& entries);

} // namespace vst
