#pragma once

#include "ZipDirectory.h"

namespace vst {

// Marks the entries whose data overlaps another entry's or runs into the central
// directory: many records sharing one entry's data make a small file extract to gigabytes.
// Only entries with data count; where an entry starts its data is at least 30 bytes on,
// so a sound archive never has an entry marked.
void MarkOverlappingEntries(TZipDirManager& dir);

} // namespace vst
