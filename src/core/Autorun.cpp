#include "Autorun.h"

#include <QCoreApplication>

namespace vst {
namespace {

const QString kRunName = QStringLiteral("Vestary");

} // namespace

bool ToggleRunOnStartup(bool checked) {
    // A failed write shows in the returned mark.
    if (checked)
        AutoRunSet(kRunName, QCoreApplication::applicationFilePath(), {QStringLiteral("/hide")});
    else
        AutoRunRemove(kRunName);
    return RunOnStartupEnabled();
}

bool RunOnStartupEnabled() {
    return AutoRunExists(kRunName);
}

} // namespace vst
