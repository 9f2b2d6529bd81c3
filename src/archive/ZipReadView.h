#pragma once

#include "ZipArchiver.h"
#include "ZipContext.h"

namespace vst {

// A reading thread's view of an open archive: its own descriptor, the directory's place and
// the settings the entry reader needs; no events and no password prompt.
struct ZipReadView {
    TZipBaseArchiver Settings;
    ZipContext Context{Settings};
};

} // namespace vst
