#pragma once

#include "ZipDirectory.h"
#include "ZipStream.h"

namespace vst {

// Reads the end records and the central directory of an archive into dir. Raises
// native error 40 for a Zip64 locator without its record and 48 when the directory
// cannot be read.
void ReadCentralDirectory(TStream& file, TZipDirManager& dir);

} // namespace vst
