#pragma once

#include <QIcon>
#include <QSystemTrayIcon>

namespace vst {

enum TrayCommand { TrayAdd = 1, TrayDelete = 2, TrayModify = 3 };

// Adds (1), removes (2) or changes (3) the program's icon in the notification area, with
// the application title as its tip; any other command does nothing.
void TrayIconCommand(QSystemTrayIcon& tray, int command, const QIcon& icon);

} // namespace vst
