#pragma once

#include <QStringList>

namespace vst::cli {

// The subcommands that read archives; each returns 0 when all is well, 1 when entries
// failed or the archive is bad, 2 for usage errors.
extern const char* const kZipListUsage;
extern const char* const kZipTestUsage;
extern const char* const kZipCheckUsage;
extern const char* const kZipExtractUsage;
extern const char* const kZipRepairUsage;

int RunZipList(const QStringList& args);
int RunZipTest(const QStringList& args);
int RunZipCheck(const QStringList& args);
int RunZipExtract(const QStringList& args);
int RunZipRepair(const QStringList& args);

} // namespace vst::cli
