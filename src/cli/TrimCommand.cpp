/*
 * Deletes the archives of one task that its trim rules no longer keep, in every place that holds a
 * copy. Each folder or offsite target becomes a Place, a set of functions to list, name and
 * delete, so that trimPlace handles them all alike. trimTask takes the task's run lock, reads the
 * rules and chain links once, and then goes through the places one after another. A failure in one
 * place is remembered for the exit status but does not stop the others.
 */
#include "Commands.h"

#include "ArcThread.h"
#include "CollectionTrim.h"
#include "Expand.h"
#include "FileLock.h"
#include "FileMask.h"
#include "OffsiteStore.h"
#include "Paths.h"
#include "TaskLookup.h"
#include "TasksList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <optional>

namespace vst::cli {
namespace {

const char* const usage =
    "Usage: vst-cli trim TASK [--dry-run] [--home DIR]\n"
    "\n"
    "Trims the task's archives as a successful run does, in its backup directory and in\n"
    "each \"Send to\" folder and offsite target: the task's own archives that no keep rule\n"
    "keeps go, then the oldest archives (*.zip) while the folder is over the size limit.\n"
    "The newest of the task's archives always stays.\n"
    "--dry-run  prints what would go and deletes nothing.\n"
    "A trim is refused while the task is running.\n"
    "Exit status 1 when a place cannot be listed, a file cannot be deleted or the task\n"
    "is running.\n";

// One folder or offsite target that holds a collection of archives.
struct Place {
    QString Name;
    // May throw std::runtime_error, which trimPlace reports as a place that cannot be listed.
    std::function<std::vector<FolderEntry>()> List;
    // The full path or object name for messages; List and Delete work with the bare entry name.
    std::function<QString(const QString& name)> Shown;
    std::function<void(const QString& name)> Delete; // throws on failure
};

// Derives from std::runtime_error because that is what trimPlace catches around each deletion.
class DeleteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lambdas hold their own copy of the folder, as addFolder may be given a temporary string that
// is gone before the Place is used.
Place folderPlace(const QString& folder) {
    const auto path = [folder](const QString& name) { return QDir(folder).absoluteFilePath(name); };
    return {folder, [folder] { return ScanFolder(folder, QStringLiteral("*.zip"), false); }, path,
            [path](const QString& name) {
                // QFile::remove reports failure only by its result, so it is turned into the
                // exception that Place::Delete promises.
                if (!QFile::remove(path(name)))
                    throw DeleteError("cannot delete it");
            }};
}

Place offsitePlace(const OffsiteTarget& target) {
    // The functions share one store, which lives as long as any copy of the Place; std::function
    // also needs captures that can be copied.
    const auto store = std::make_shared<OffsiteStore>(target);
    return {target.Text(),
            [store] {
                std::vector<FolderEntry> archives = store->List();
                // The folder variant lists with the mask *.zip; the same filter here keeps
                // subfolders and other files out of the choice and out of the size count.
                std::erase_if(archives, [](const FolderEntry& entry) {
                    return entry.IsFolder ||
                           !MatchesSearchWildcard(entry.Name.toStdString(), "*.zip");
                });
                return archives;
            },
            [store](const QString& name) { return store->Target().Object(name); },
            [store](const QString& name) { store->Delete(name); }};
}

// Only an existing folder named by its full path: an empty or relative entry would name
// the current folder, whose archives are not the task's.
void addFolder(std::vector<Place>& places, const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "vst-cli trim: '%s' is not a folder; nothing trimmed there\n",
                     qPrintable(folder));
        return;
    }
    places.push_back(folderPlace(folder));
}

// The backup directory comes first, then the \"Send to\" entries in their stored order.
std::vector<Place> placesOf(const TTask& task) {
    std::vector<Place> places;
    addFolder(places, task.TargetPath);
    std::optional<RcloneRemotes> remotes;
    // Queries rclone's remotes when the classification first asks for them and keeps the answer
    // for later entries; a task whose entries never need them causes no query.
    const auto known = [&remotes]() -> const RcloneRemotes& {
        if (!remotes)
            remotes = RcloneRemotes::Query();
        return *remotes;
    };
    for (const QString& entry : task.CopyTo) {
        // Variables are expanded before the entry is classified, since its kind can depend on
        // their values.
        const SendToKind kind = ClassifySendTo(EnvExpand(entry), known);
        if (kind.What == SendToKind::Folder)
            addFolder(places, EnvExpand(entry));
        else if (kind.What == SendToKind::Offsite)
            places.push_back(offsitePlace(kind.Target));
        else
            std::fprintf(stderr, "vst-cli trim: %s: %s\n", qPrintable(kind.Target.Text()),
                         qPrintable(kind.Problem));
    }
    return places;
}

const char* reasonText(TrimReason reason) {
    return reason == TrimReason::KeepRules ? "keep rules" : "size limit";
}

// Returns false when something could not be listed or deleted; counts the archives chosen.
// links: the chains as the task's backup directory knows them, for every place.
bool trimPlace(const Place& place, const TrimRules& rules, const ChainLinks& links, bool dryRun,
               int& chosen) {
    std::vector<FolderEntry> collection;
    try {
        // When the listing fails nothing is deleted here, because the rules can only be judged
        // against the whole collection.
        collection = place.List();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "vst-cli trim: %s: %s\n", qPrintable(place.Name), error.what());
        return false;
    }
    bool allWell = true;
    // Found among the archives of this place, not of the backup directory, so a copy folder that
    // lags behind keeps its own newest one.
    const QString newest = NewestArchive(collection, rules.OwnMask);
    for (const TrimChoice& choice : ChooseForTrim(collection, rules, newest, links)) {
        // Counted before the deletion is tried, so dry runs and failed deletions count as well.
        ++chosen;
        const QString shown = place.Shown(choice.Entry.Name);
        if (dryRun) {
            std::printf("Would delete %s (%s)\n", qPrintable(shown), reasonText(choice.Reason));
            continue;
        }
        // Each file has its own try: one that cannot be deleted is reported and the next is still
        // handled.
        try {
            place.Delete(choice.Entry.Name);
            std::printf("Deleted %s (%s)\n", qPrintable(shown), reasonText(choice.Reason));
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "vst-cli trim: %s: %s\n", qPrintable(shown), error.what());
            allWell = false;
        }
    }
    return allWell;
}

int trimTask(const TTask& task, bool dryRun) {
    FileLock lock(RunLockFile(task.TaskName));
    // A dry run skips the lock through the short circuit and so works while the task is running.
    // Otherwise the lock object lives until this function returns, which covers all the deletions.
    if (!dryRun && lock.TryLock() != FileLock::State::Locked) {
        std::fprintf(stderr, "vst-cli trim: the task \"%s\" is running now; try again later\n",
                     qPrintable(task.TaskName));
        return 1;
    }
    const TrimRules rules = TrimRulesOf(task);
    // Must be read before the loop: the backup directory is trimmed first, and links read after
    // that would lack the archives just deleted.
    const ChainLinks links = ReadChainLinks(
        task.TargetPath, ScanFolder(task.TargetPath, QStringLiteral("*.zip"), false));
    bool allWell = true;
    int chosen = 0;
    // trimPlace stands on the left of && so that it runs for every place, even after an earlier
    // one failed.
    for (const Place& place : placesOf(task))
        allWell = trimPlace(place, rules, links, dryRun, chosen) && allWell;
    // Not printed after a failure, since a place that could not be listed may still hold archives
    // to delete.
    if (chosen == 0 && allWell)
        std::printf("Nothing to delete.\n");
    return allWell ? 0 : 1;
}

} // namespace

int RunTrimCommand(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    const bool dryRun = args.removeAll(QStringLiteral("--dry-run")) > 0;
    // One argument, the task, must be left once the options are out. A leading dash is refused so
    // that a mistyped option is not looked up as a task name.
    if (!ApplyHomeArgument(args) || args.size() != 1 || args.first().startsWith(u'-')) {
        std::fputs(usage, stderr);
        return 2;
    }
    TTasksList tasks;
    tasks.LoadAll();
    // The task is used through a pointer while tasks stays in scope, so the list must outlive the
    // call to trimTask.
    const TTask* task = FindTaskOrSay(tasks, QStringLiteral("trim"), args.first());
    if (!task)
        return 2;
    return trimTask(*task, dryRun);
}

} // namespace vst::cli
