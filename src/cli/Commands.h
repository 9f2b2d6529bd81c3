#pragma once

#include <QStringList>

namespace vst::cli {

// Each command gets the arguments after its own name and returns the exit status:
// 0 all well, 1 the operation failed in part or whole, 2 usage error.
int RunRestoreCommand(const QStringList& args);
int RunRunCommand(const QStringList& args);
int RunTasksCommand(const QStringList& args);
int RunTaskCommand(const QStringList& args);
int RunTrimCommand(const QStringList& args);
int RunVersionsCommand(const QStringList& args);
int RunMonitorCommand(const QStringList& args);
int RunOffsiteCommand(const QStringList& args);
int RunMonitorFleetCommand(const QStringList& args);
int RunZipCommand(const QStringList& args);

} // namespace vst::cli
