#pragma once

#include "UiPort.h"

class QWidget;

namespace vst {

class TTask;

// The password dialog in its change form for a task. On OK with a new password that
// differs from the task's, the task takes it (a sealed password that could not be opened
// is replaced only here), the task file is written when writeFile is set, and "Password
// has been changed!" is shown with the icon. A file that cannot be written is shown and
// the task keeps its old password. Returns whether the password changed.
bool ChangeTaskPassword(QWidget* parent, TTask& task, bool writeFile, UiPort::Icon icon);

} // namespace vst
