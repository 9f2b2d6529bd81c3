#pragma once

#include <QString>

namespace vst {

struct RunProgress;

// The percent a run's phase has done: its bytes when it knows their total, else what the
// engine last said.
double ShownPercent(const RunProgress& run);

// One line for the status bar, the row's tool tip and the tray tip, such as
// "Packing 42%: 12.3 MB of 30.0 MB, 120 of 500 files, about 2 min left".
QString RunProgressText(const RunProgress& run);

} // namespace vst
