#pragma once

#include <QString>

namespace vst {

// Makes the folder and every missing folder above it with mode 0700, whatever the umask,
// so that backups of private files cannot be read by other users on the way. Folders that
// exist keep their mode. Returns whether the folder exists afterwards.
bool MakePrivateFolder(const QString& path);

} // namespace vst
