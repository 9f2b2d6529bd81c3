#pragma once

#include "ExtThread.h"
#include "ZipCliArgs.h"

#include <QString>
#include <QStringList>

#include <optional>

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

// Test and repair go through the program's archive-operation worker and print its lines.
int RunWorkerOperation(TExtThread::Operation operation, const ZipReadArgs& parsed,
                       const QStringList& archives, std::optional<QString> saveFile);

} // namespace vst::cli
