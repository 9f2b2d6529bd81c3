#pragma once

#include "ExtThread.h"
#include "RunRegistry.h"
#include "TerminalUi.h"

#include <QStringList>

namespace vst::cli {

// Runs one archive operation through the program's worker, printing its report lines;
// a restore in place waits for a reserve backup among the runs. threads: the engine's
// reading threads, 0 one per core; target: where a restore to a folder writes; chosen: the
// paths a restore takes, none for all. Exit status: 0 when every line is a success, 1 otherwise.
int RunArchiveOperation(TTask& task, TExtThread::Operation operation, const QStringList& archives,
                        unsigned threads, const TerminalUi& ui, const RunRegistry* runs = nullptr,
                        const std::optional<RestoreTarget>& target = std::nullopt,
                        const std::vector<std::string>& chosen = {});

} // namespace vst::cli
