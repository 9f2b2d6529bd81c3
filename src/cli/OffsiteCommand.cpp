#include "Commands.h"

#include "Expand.h"
#include "FileCountSize.h"
#include "FileMask.h"
#include "OffsiteStore.h"
#include "Paths.h"
#include "TaskLookup.h"
#include "TasksList.h"

#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vst::cli {
namespace {

const char* const usage =
    "Usage: vst-cli offsite list TASK [--home DIR]\n"
    "\n"
    "Lists the archives (*.zip) at each offsite \"Send to\" target of the task, a\n"
    "REMOTE:PATH entry whose REMOTE is a remote of rclone's configuration, oldest first:\n"
    "name, size in bytes and time. Exit status 1 when a target cannot be listed.\n";

void printArchives(const OffsiteTarget& target, std::vector<FolderEntry> entries) {
    std::printf("%s\n", qPrintable(target.Text()));
    std::stable_sort(entries.begin(), entries.end(), CompareFileTime);
    for (const FolderEntry& entry : entries)
        if (MatchesSearchWildcard(entry.Name.toStdString(), "*.zip"))
            std::printf("  %s  %llu  %s\n", qPrintable(entry.Name),
                        static_cast<unsigned long long>(entry.Size),
                        qPrintable(entry.Modified.toString(Qt::ISODate)));
}

int listTask(const TTask& task) {
    std::optional<RcloneRemotes> remotes;
    const auto known = [&remotes]() -> const RcloneRemotes& {
        if (!remotes)
            remotes = RcloneRemotes::Query();
        return *remotes;
    };
    int status = 0;
    bool any = false;
    for (const QString& entry : task.CopyTo) {
        const SendToKind kind = ClassifySendTo(EnvExpand(entry), known);
        if (kind.What == SendToKind::Folder)
            continue;
        any = true;
        try {
            if (kind.What == SendToKind::OffsiteUnusable)
                throw OffsiteError(kind.Problem.toStdString());
            printArchives(kind.Target, OffsiteStore(kind.Target).List());
        } catch (const OffsiteError& error) {
            std::fprintf(stderr, "vst-cli offsite: %s: %s\n", qPrintable(kind.Target.Text()),
                         error.what());
            status = 1;
        }
    }
    if (!any)
        std::printf("The task \"%s\" has no offsite target.\n", qPrintable(task.TaskName));
    return status;
}

} // namespace

int RunOffsiteCommand(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!ApplyHomeArgument(args) || args.size() != 2 || args.first() != QLatin1String("list")) {
        std::fputs(usage, stderr);
        return 2;
    }
    TTasksList tasks;
    tasks.LoadAll();
    const TTask* task = FindTaskOrSay(tasks, QStringLiteral("offsite"), args[1]);
    if (!task)
        return 2;
    return listTask(*task);
}

} // namespace vst::cli
