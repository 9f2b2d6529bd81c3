#pragma once

#include <QString>

namespace vst {

// Start with the user's session: $XDG_CONFIG_HOME/autostart/<name>.desktop with
// Exec=<command>.
void AutostartSet(const QString& name, const QString& command);
bool AutostartExists(const QString& name);
void AutostartRemove(const QString& name);

} // namespace vst
