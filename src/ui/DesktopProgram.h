#pragma once

namespace vst {

class AppCore;
class SingleInstance;

// The desktop program over the running system: the UI port with dialogs, the main window
// (shown, or hidden in the tray with "/hide") and the messages window, until Exit. A later
// start of the program brings the window back. Returns the exit code.
int RunDesktop(AppCore& core, SingleInstance& instance, bool startHidden);

} // namespace vst
