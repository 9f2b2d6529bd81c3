#pragma once

#include <QIcon>
#include <QString>

namespace vst {

// The one place that knows the program's icons: the desktop's icon theme first, where it
// has a standard icon of that meaning, else the program's own drawings
// (resources/icons, drawn by scripts/make-icons.py).
class Icons {
public:
    // Icon by the program's name for it ("backup", "state-failed", ...); a null icon
    // for a name the program does not have.
    static QIcon Get(const QString& name);
    // The program's own icon (window, tray), never taken from the theme.
    static QIcon Application();
};

} // namespace vst
