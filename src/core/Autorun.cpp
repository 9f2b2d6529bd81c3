#include "Autorun.h"

#include <QCoreApplication>

namespace vst {
namespace {

const QString runName = QStringLiteral("Vestary");

} // namespace

bool ToggleRunOnStartup(bool checked) {
    // A failed write shows in the returned mark.
    if (checked)
        AutoRunSet(runName, QCoreApplication::applicationFilePath(), {QStringLiteral("/hide")});
    else
        AutoRunRemove(runName);
    return RunOnStartupEnabled();
}

bool RunOnStartupEnabled() {
    return AutoRunExists(runName);
}

} // namespace vst
