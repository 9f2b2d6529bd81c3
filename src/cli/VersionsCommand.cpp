/*
 * Prints the versions of one file found in a task's archives. The task gives the folder, the name
 * mask and the password; VersionsOf does the search and also hands back the reasons for archives
 * it could not read. Versions go to standard output and problems to standard error, so a script
 * can read the tab-separated lines by themselves.
 */
#include "Commands.h"

#include "ArchiveNaming.h"
#include "FileVersions.h"
#include "FolderScan.h"
#include "Paths.h"
#include "TaskLookup.h"
#include "TasksList.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>

namespace vst::cli {
namespace {

const char* const usage =
    "Usage: vst-cli versions TASK PATH [--home DIR]\n"
    "\n"
    "Lists the versions of one file in the task's archives, newest first: one line per\n"
    "version with its modification time, its size in bytes and the archive of the run\n"
    "that first held it, separated by tabs. PATH is the file's path as backed up\n"
    "(/home/ann/a.txt). Restore one with vst-cli restore ARCHIVE --only PATH.\n"
    "Exit status 1 when no archive holds the file or an archive cannot be read.\n";

} // namespace

int RunVersionsCommand(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // Both the task and the path must be left after --home is taken out, and neither may look like
    // an option.
    if (!ApplyHomeArgument(args) || args.size() != 2 || args.first().startsWith(u'-') ||
        args[1].startsWith(u'-')) {
        std::fputs(usage, stderr);
        return 2;
    }
    TTasksList tasks;
    tasks.LoadAll();
    const TTask* task = FindTaskOrSay(tasks, QStringLiteral("versions"), args.first());
    if (!task)
        return 2;
    QStringList archives;
    // The mask is built from the task's title and date format, which leaves out archives in the
    // same folder that are named differently. The entries carry bare names, so the folder is put
    // in front.
    for (const FolderEntry& entry :
         ScanFolder(task->TargetPath, ArchiveMask(task->ArcName, task->DTFormat), false))
        archives << QDir(task->TargetPath).filePath(entry.Name);
    QStringList unreadable;
    const std::vector<FileVersion> versions =
        VersionsOf(args[1].toStdString(), archives, task->Password.toStdString(), unreadable);
    // Unreadable archives do not suppress the result: what the others gave is still listed below.
    for (const QString& reason : unreadable)
        std::fprintf(stderr, "vst-cli versions: %s\n", qPrintable(reason));
    for (const FileVersion& version : versions) {
        // Nanoseconds are cut to milliseconds: 1'700'000'000'123'456'789 becomes
        // 1'700'000'000'123. The text shows local time in whole seconds, so versions less than a
        // second apart can look the same.
        const QString time = QDateTime::fromMSecsSinceEpoch(version.TimeNs / 1'000'000)
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        std::printf("%s\t%llu\t%s\n", qPrintable(time),
                    static_cast<unsigned long long>(version.Size), qPrintable(version.Archive));
    }
    if (versions.empty())
        std::fprintf(stderr, "vst-cli versions: no archive of '%s' holds %s\n",
                     qPrintable(task->TaskName), qPrintable(args[1]));
    // Status 1 is returned even after versions were printed if an archive could not be read,
    // because the list may then be incomplete.
    return versions.empty() || !unreadable.isEmpty() ? 1 : 0;
}

} // namespace vst::cli
