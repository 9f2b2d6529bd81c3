/*
 * Joins and cuts "/"-separated paths as plain text, without looking at the disk.
 */
#include "PathNames.h"

namespace vst {

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

QString FileNameNoExt(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder, so "a.b/c" stays whole.
    if (dot < 0 || dot < fileName.lastIndexOf(u'/'))
        return fileName;
    return fileName.left(dot);
}

QString StripTrailingBackslash(const QString& path) {
    return path.endsWith(u'/') ? path.chopped(1) : path;
}

} // namespace vst
