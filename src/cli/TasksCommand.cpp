#include "Commands.h"

namespace vst::cli {

int RunTasksCommand(const QStringList&) { return 2; }

} // namespace vst::cli
