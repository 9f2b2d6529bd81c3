/*
 * Turns the restore arguments into one archive operation and runs it to its end on the terminal.
 * parse reduces the words to a RestoreRequest or an error text; RunRestoreCommand then gathers the
 * password, a local copy of the archive and the task, and a failure in one of these ends the
 * command before the restore starts. A reserve backup, when asked for, is started first and shares
 * the run registry with the restore, so the command stays until both have ended.
 */
#include "Commands.h"

#include "ArcThread.h"
#include "ArchiveNaming.h"
#include "ArchiveOperation.h"
#include "FileMask.h"
#include "OffsiteArchive.h"
#include "Options.h"
#include "PasswordInput.h"
#include "Paths.h"
#include "RunHost.h"
#include "RunRegistry.h"
#include "TaskLookup.h"
#include "TasksList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <variant>

namespace vst::cli {
namespace {

const char* const usage =
    "Usage: vst-cli restore ARCHIVE [--only PATH...] [--to DIR [--relative]]\n"
    "                       [--task TASK [--reserve]] [--keep-newer]\n"
    "                       [--password-file FILE] [--home DIR]\n"
    "\n"
    "Restores a backup archive: every file back to where it was backed up from, or,\n"
    "with --to, below the folder DIR with its full path (DIR/home/ann/Documents/...).\n"
    "With --relative the paths start at the folders the task backs up\n"
    "(DIR/Documents/...); the task is TASK, or the one whose backup folder holds\n"
    "ARCHIVE. --reserve first makes a reserve backup of TASK.\n"
    "An incremental or differential archive restores the files as they were at its\n"
    "run, each from the archive of its chain that holds it; nothing is written when\n"
    "one of them is missing. --only restores just the PATHs (as the archive stores\n"
    "them, home/ann/a.txt or /home/ann/a.txt); a folder brings everything below it;\n"
    "a PATH the archive does not hold stops the restore before anything is written.\n"
    "Files on disk changed after the backup are replaced, or with --keep-newer kept.\n"
    "ARCHIVE may be an offsite copy, REMOTE:PATH/NAME.zip of a remote of rclone's\n"
    "configuration: it is downloaded to a temporary file first.\n"
    "Encrypted archives take the password from FILE, or ask on the terminal.\n"
    "Exit status 0 when every report line is a success, 1 otherwise, 2 usage error.\n";

// What parse hands over once the arguments fit together. An empty Task means none was named, no
// Folder means restoring in place. Reserve comes with a named Task and Relative with a Folder,
// since parse refuses them otherwise.
struct RestoreRequest {
    QString Archive;
    std::optional<QString> Folder;
    QString Task;
    bool Reserve = false;
    bool KeepNewer = false;
    bool Relative = false;
    std::optional<QString> PasswordFile;
    std::vector<std::string> Only;
};

// Takes the paths after --only, up to the next option; false when there are none.
bool takeOnly(QStringList& args, std::vector<std::string>& only) {
    // The words up to the next one with a leading dash are taken, so "--only a.txt b.zip" takes
    // both as paths and parse then asks for the ARCHIVE. A second --only stays in args, where
    // parse reports it as an unknown option.
    const qsizetype at = args.indexOf(QStringLiteral("--only"));
    if (at < 0)
        return true;
    args.removeAt(at);
    while (at < args.size() && !args[at].startsWith(QLatin1Char('-')))
        only.push_back(args.takeAt(at).toStdString());
    return !only.empty();
}

// Takes the value after an option; false when it is missing.
bool takeValue(QStringList& args, qsizetype at, std::optional<QString>& value) {
    // An empty value counts as missing. Option and value leave args together, so that the ARCHIVE
    // is what remains once the options are taken.
    if (at + 1 >= args.size() || args[at + 1].isEmpty())
        return false;
    value = args[at + 1];
    args.remove(at, 2);
    return true;
}

// The request, or the words that say what is wrong with the arguments.
std::variant<RestoreRequest, QString> parse(QStringList args) {
    RestoreRequest request;
    // Flags are removed wherever they stand and may be repeated. An option with a value is taken
    // once; a second --to is left over and fails below as unknown.
    request.Reserve = args.removeAll(QStringLiteral("--reserve")) > 0;
    request.KeepNewer = args.removeAll(QStringLiteral("--keep-newer")) > 0;
    request.Relative = args.removeAll(QStringLiteral("--relative")) > 0;
    if (!takeOnly(args, request.Only))
        return QStringLiteral("--only needs a PATH");
    std::optional<QString> task;
    for (const auto& [name, target] :
         {std::pair{QStringLiteral("--to"), &request.Folder},
          std::pair{QStringLiteral("--task"), &task},
          std::pair{QStringLiteral("--password-file"), &request.PasswordFile}}) {
        const qsizetype at = args.indexOf(name);
        if (at >= 0 && !takeValue(args, at, *target))
            return name + QStringLiteral(" needs a value");
    }
    request.Task = task.value_or(QString());
    for (const QString& arg : args)
        if (arg.startsWith(QLatin1Char('-')))
            return QStringLiteral("unknown option ") + arg;
    if (args.isEmpty())
        return QStringLiteral("give the ARCHIVE");
    if (args.size() > 1)
        return QStringLiteral("one ARCHIVE only, not also ") + args[1];
    if (request.Reserve && request.Task.isEmpty())
        return QStringLiteral("--reserve needs --task");
    if (request.Relative && !request.Folder)
        return QStringLiteral("--relative needs --to");
    request.Archive = args.first();
    return request;
}

// The task whose archives the file is: it lies in the task's backup folder and its name
// fits the task's archive names.
TTask* ownerOf(const TTasksList& tasks, const QString& archive) {
    // Both folders are compared as absolute path strings, without resolving links. The first match
    // in list order wins.
    const QFileInfo file(archive);
    for (int i = 0; i < tasks.Count(); ++i) {
        TTask* task = tasks.At(i);
        if (QFileInfo(task->TargetPath).absoluteFilePath() == file.absolutePath() &&
            MatchesMask(file.fileName().toStdString(),
                        ArchiveMask(task->ArcName, task->DTFormat).toStdString()))
            return task;
    }
    return nullptr;
}

} // namespace

int RunRestoreCommand(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    const bool homeGiven = ApplyHomeArgument(args);
    const auto parsed = parse(args);
    const QString* error = std::get_if<QString>(&parsed);
    if (!homeGiven || error) {
        std::fprintf(stderr, "vst-cli restore: %s\n\n%s",
                     error ? qPrintable(*error) : "--home needs a folder", usage);
        return 2;
    }
    // Not null here, as the error text has returned above. It points into parsed, which must stay
    // alive while the request is used.
    const RestoreRequest* request = std::get_if<RestoreRequest>(&parsed);
    TerminalUi ui;
    ui.KeepNewer = request->KeepNewer;
    if (request->PasswordFile) {
        ui.Password = ReadPasswordFile(*request->PasswordFile);
        if (!ui.Password) {
            std::fprintf(stderr, "vst-cli restore: cannot read %s\n",
                         qPrintable(*request->PasswordFile));
            return 2;
        }
    }

    // An offsite archive is restored from a downloaded copy, removed afterwards.
    QTemporaryDir download(QDir::tempPath() + QStringLiteral("/vst-restore-XXXXXX"));
    QString archive = QFileInfo(request->Archive).absoluteFilePath();
    if (const auto remote = OffsiteArchive(request->Archive)) {
        try {
            archive = DownloadOffsiteArchive(*remote, download);
        } catch (const OffsiteError& error) {
            std::fprintf(stderr, "vst-cli restore: %s: %s\n", qPrintable(request->Archive),
                         error.what());
            return 1;
        }
        ui.ArchiveShownAs = {archive, request->Archive};
    }

    TTasksList tasks;
    tasks.LoadAll();
    // Serves when no task is named, because the archive operation takes a task by reference.
    TTask unnamed;
    TTask* task = request->Task.isEmpty()
                      ? &unnamed
                      : FindTaskOrSay(tasks, QStringLiteral("restore"), request->Task);
    if (!task)
        return 2;
    // The relative layout needs a real task, as its paths start at that task's folders. The null
    // test above catches an unknown --task; the one below means that no owner was found.
    if (request->Relative && request->Task.isEmpty())
        task = ownerOf(tasks, archive);
    if (!task) {
        std::fprintf(stderr,
                     "vst-cli restore: --relative: no task keeps %s in its backup folder; "
                     "name it with --task\n",
                     qPrintable(request->Archive));
        return 2;
    }
    // Without a value the files go back in place: the operation below is chosen by whether target
    // is set.
    std::optional<RestoreTarget> target;
    if (request->Folder)
        target = RestoreTarget{QDir(*request->Folder).absolutePath(),
                               request->Relative ? RestoreLayout::RelativeToIncludes
                                                 : RestoreLayout::FullPaths};
    OptionsList options;
    options.Load(SettingsFile());
    RunHost quiet;
    RunRegistry runs;
    // parse has made sure that a task is named here. The run holds pointers to options, quiet and
    // runs, which must outlive it.
    if (request->Reserve)
        StartRun(nullptr, *task, false,
                 RunEnvironment{&options, nullptr, &quiet, &runs, nullptr, {}, {}});
    const auto operation = target ? TExtThread::RestoreToFolder : TExtThread::RestoreInPlace;
    // The exit status is fixed here, so nothing the reserve run reports later changes it.
    const int status = RunArchiveOperation(*task, operation, {archive}, options.Threads(), ui,
                                           &runs, target, request->Only);
    // The reserve backup writes its closing lines after letting go of the task.
    while (runs.AnyRunning()) {
        // No event loop runs here, so signals queued for this thread are delivered by hand.
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // using a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    runs.WaitAll();
    return status;
}

} // namespace vst::cli
