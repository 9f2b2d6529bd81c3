#pragma once

#include <QStringList>

namespace vst {

// What the command line asks of vst, once "--help" has been answered and "--home DIR"
// taken out of it.
struct StartArguments {
    bool Hide = false; // exactly "/hide": start hidden in the tray
    bool Headless = false;
    QStringList NotUnderstood; // each warned about; the program starts anyway
};

StartArguments ParseStartArguments(const QStringList& arguments);

} // namespace vst
