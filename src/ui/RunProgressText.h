#pragma once

#include <QString>

namespace vst {

struct RunProgress;

// The percent a run's phase has done: its bytes when it knows their total, else what the
// engine last said.
double ShownPercent(const RunProgress& run);

// The phase with its percent where it has one: "Packing 42%", "Scanning".
QString RunPhaseText(const RunProgress& run);
// What the phase counted: "12.3 MB of 30.0 MB, 120 of 500 files, 2 min left";
// empty before it counts anything.
QString RunCountsText(const RunProgress& run);
// Both in one line, for the row's tool tip and the tray tip.
QString RunProgressText(const RunProgress& run);

} // namespace vst
