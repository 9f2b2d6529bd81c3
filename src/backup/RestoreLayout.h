#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vst {

// How a restore to a folder lays out what it writes below the chosen folder.
enum class RestoreLayout {
    FullPaths,          // folder/home/ann/Documents/a.txt
    RelativeToIncludes, // folder/Documents/a.txt
};

// Where a restore to a folder writes, chosen before the worker starts.
struct RestoreTarget {
    QString Folder;
    RestoreLayout Layout = RestoreLayout::FullPaths;
};

// Maps the stored names of a task's archive to names relative to the folders and files
// the task backs up: with the include "/home/ann/Documents", "home/ann/Documents/a.txt"
// becomes "Documents/a.txt". Includes that end in the same name keep as many of their
// last path components as tell them apart ("a/Documents", "b/Documents"). A mask counts
// from the folder before its first wildcard; of nested includes the outer one counts.
class RelativeRestorePaths {
public:
    // includes: the task's include entries with their %NAME% references expanded.
    explicit RelativeRestorePaths(const QStringList& includes);

    // The name below the chosen folder; a folder's trailing "/" is kept. A name outside
    // every include (the include list changed since the backup) keeps its full path.
    QString Map(const QString& storedName) const;

private:
    struct Root {
        QString Path;  // stored-name form: no leading "/", no trailing "/"
        QString Label; // the last components that name it below the chosen folder
    };
    std::vector<Root> roots_;
};

} // namespace vst
