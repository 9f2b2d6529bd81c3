#pragma once

#include <QString>

namespace vst {

// Puts the text on the desktop's clipboard. Needs the GUI application object, so it is
// built apart from the core library (vst_clipboard), for the windows only.
void CopyTextToClipboard(const QString& text);

} // namespace vst
