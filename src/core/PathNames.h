#pragma once

#include <QString>

namespace vst {

// Folder and name joined by one "/" (none added when the folder already ends with one).
QString JoinPath(const QString& folder, const QString& name);

// The file name without its final extension: the text before the last dot of the last
// path component; a name without a dot is returned whole.
QString FileNameNoExt(const QString& fileName);

// Removes one trailing "/" if there is one.
QString StripTrailingBackslash(const QString& path);

} // namespace vst
