#pragma once

class QString;

namespace vst {

class TTask;

// Gives the task a new password and, with writeFile, writes its file. A file that cannot
// be written is shown through the UI port, and the task keeps its old password in memory
// as on disk. Returns whether the task took the password.
bool StoreTaskPassword(TTask& task, const QString& password, bool writeFile);

} // namespace vst
