#pragma once

class QWidget;

namespace vst {

// In the program's dialogs Enter moves the focus to the next control, as Tab does; on a
// button it presses the button. Esc still cancels.
void InstallEnterMovesFocus(QWidget& dialog);

} // namespace vst
