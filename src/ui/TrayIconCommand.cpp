/*
 * Carries out numbered commands on the tray icon passed in. Modify swaps only the image, leaving
 * tip and visibility alone.
 */
#include "TrayIconCommand.h"

#include "DesktopUi.h"

namespace vst {

void TrayIconCommand(QSystemTrayIcon& tray, int command, const QIcon& icon) {
    switch (command) {
    case TrayAdd:
        tray.setIcon(icon);
        tray.setToolTip(ApplicationTitle());
        tray.show();
        break;
    case TrayDelete:
        tray.hide();
        break;
    case TrayModify:
        tray.setIcon(icon);
        break;
    default:
        break;
    }
}

} // namespace vst
