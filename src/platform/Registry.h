#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vst {

// The registry read through configuration files. HKEY_CURRENT_USER is $HOME,
// HKEY_LOCAL_MACHINE is "/", other roots read as empty. A key path names a configuration
// file below the root (INI, or shell-style KEY="value" such as .config/user-dirs.dirs),
// optionally followed by an INI section ("/" or "\" separate the parts). A value is an
// entry of that file or section; quotes are removed and $HOME is expanded. A key path
// that names a folder ("/" alone: the root folder) reads as a key whose values are the
// folder's entries, named by their names, holding their full paths. A home without
// .config/user-dirs.dirs reads that key as the xdg-user-dirs defaults ($HOME/Documents...).
enum class RegistryRoot { CurrentUser, LocalMachine, Other };

// "HKEY_LOCAL_MACHINE", the other known root names, and "HKEY_CURRENT_USER" for any other
// text, as template files name them (letter case counts).
RegistryRoot RegistryRootFromName(const QString& name);

std::optional<QString> RegistryRead(RegistryRoot root, const QString& keyPath,
                                    const QString& valueName);

// All value names and values of a key, in file order.
QList<QPair<QString, QString>> RegistryValues(RegistryRoot root, const QString& keyPath);

} // namespace vst
