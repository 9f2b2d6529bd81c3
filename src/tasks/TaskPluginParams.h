#pragma once

namespace vst {

class IniFile;
class TTask;

// The plug-in parameters of a task file: section Plugins holds one key per parameter; a
// name whose first character is a capital L is multi-line, stored as `name=name` with
// its lines in section "Plugins_<name>".

// Adds every parameter of the file to the task's variables (non-system; a name already
// present keeps its value), then MoveLegacyMailMessage.
void LoadPluginParams(TTask& task, IniFile& ini);
// Writes every non-system variable, in list order; other keys of Plugins stay.
void SavePluginParams(const TTask& task, IniFile& ini);
// Older files kept the mail text as a one-line key ToMail_Message; it becomes the
// multi-line L_ToMail_Message and the key leaves the file, which is saved.
void MoveLegacyMailMessage(TTask& task, IniFile& ini);

} // namespace vst
