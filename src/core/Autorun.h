#pragma once

#include "Autostart.h" // AutoRunSet, AutoRunExists, AutoRunRemove

namespace vst {

// "Run on Startup": the window has already toggled its check mark; checked registers
// this program with "/hide" under "Vestary", unchecked removes that entry. Returns the
// check mark to show, which is whether the entry exists now.
bool ToggleRunOnStartup(bool checked);

// The check mark at start-up.
bool RunOnStartupEnabled();

} // namespace vst
