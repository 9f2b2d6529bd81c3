#pragma once

#include <QString>

namespace vst {

// Folder of the running executable, with no trailing slash: plug-ins, templates,
// images and help pages are found there.
QString ProgramFolder();

// Where everything the program writes lives (vst.ini, Tasks/, log.html, Archives/):
// the --home folder when one was given, else the program folder when it is writable and
// holds no file INSTALLED, else $XDG_DATA_HOME/vestary. Made on first use.
QString DataFolder();
void SetDataFolder(const QString& folder); // --home; an empty text restores the default

// Takes "--home DIR" (or "--home=DIR") out of the arguments and applies it.
// Returns false when --home has no folder.
bool ApplyHomeArgument(QStringList& arguments);

QString SettingsFile(); // DataFolder()/vst.ini
QString TasksFolder();  // DataFolder()/Tasks, made on first use
QString LogFile();      // DataFolder()/log.html

// $XDG_CONFIG_HOME/vestary (made on first use): per-user key, burner settings.
QString ConfigFolder();

QString TempFolder();

} // namespace vst
