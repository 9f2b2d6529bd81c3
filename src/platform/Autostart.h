#pragma once

#include <QString>
#include <QStringList>

namespace vst {

// Starting with the user's session: the desktop entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop, whose Exec line runs the program with the
// arguments, each quoted as the desktop entry format requires.
bool AutoRunSet(const QString& name, const QString& program, const QStringList& arguments);
bool AutoRunExists(const QString& name);
// Removes the entry if it exists; false only when an existing entry stays.
bool AutoRunRemove(const QString& name);

// The Exec value for a program and its arguments.
QString DesktopExecLine(const QString& program, const QStringList& arguments);

} // namespace vst
