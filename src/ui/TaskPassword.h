#pragma once

#include "UiPort.h"

#include <functional>

class QWidget;

namespace vst {

// The password dialog in its change form for a task whose password is stored. On OK
// with a new password that differs from it, store is asked to keep it (a sealed password
// that could not be opened is replaced only here); when it does, "Password has been
// changed!" is shown with the icon. Returns whether the password changed.
bool ChangeTaskPassword(QWidget* parent, const QString& stored,
                        const std::function<bool(const QString&)>& store, UiPort::Icon icon);

} // namespace vst
