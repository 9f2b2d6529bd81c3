#pragma once

#include "ExtThread.h"
#include "TerminalUi.h"

#include <QStringList>

namespace vst::cli {

// Runs one archive operation through the program's worker, printing its report lines.
// Exit status: 0 when every line is a success, 1 otherwise.
int RunArchiveOperation(TTask& task, TExtThread::Operation operation, const QStringList& archives,
                        const TerminalUi& ui);

} // namespace vst::cli
