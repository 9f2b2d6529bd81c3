#pragma once

#include <QStringList>

namespace vst::cli {

extern const char* const kZipCreateUsage;

// vst-cli zip create: packs PATHs as a backup task would and stores their names as a
// backup stores them (absolute paths without the leading "/").
int RunZipCreate(const QStringList& args);

} // namespace vst::cli
