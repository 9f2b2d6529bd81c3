/*
 * Adds, shows and removes tasks from the command line. RunTaskCommand takes --home and the
 * subcommand off the arguments and leaves the rest of add to TaskFromArguments, which builds a
 * checked task that addTask then saves. For show and remove it loads the task list and looks the
 * one name up. Wrong arguments and unknown tasks give exit status 2, while a failure to seal,
 * write or move something gives 1.
 */
#include "Commands.h"

#include "AtomicFile.h"
#include "LocaleFormat.h"
#include "OffsiteStatus.h"
#include "Paths.h"
#include "ProtectedValue.h"
#include "ShellFiles.h"
#include "TaskLookup.h"
#include "TaskSettings.h"
#include "TasksList.h"

#include <QTextStream>

#include <cstdio>

namespace vst::cli {
namespace {

const char* const usage =
    "Usage: vst-cli task add NAME --include PATH... [--exclude MASK...] [--target DIR]\n"
    "                        [--title TITLE] [--send-to DIR|REMOTE:PATH...]\n"
    "                        [--schedule WHEN]... [--level N] [--max-size MB]\n"
    "                        [--password-file FILE [--aes]] [--verify]\n"
    "                        [--keep-last N] [--keep-daily N] [--keep-weekly N]\n"
    "                        [--keep-monthly N] [--date-format FORMAT]\n"
    "                        [--mode full|incremental|differential]\n"
    "                        [--full-every DAYS] [--chain-max N] [--home DIR]\n"
    "       vst-cli task show NAME [--home DIR]\n"
    "       vst-cli task remove NAME [--home DIR]\n"
    "\n"
    "add     writes the task file Tasks/NAME.ini as the program does. WHEN is\n"
    "        \"daily 02:30\", \"weekday 7 03:00\" (1 Monday .. 7 Sunday) or \"monthly 1 04:00\".\n"
    "        The title (the first part of the archive names) is NAME without its spaces\n"
    "        unless --title gives one; no two tasks may share archive names in one folder.\n"
    "        A REMOTE:PATH \"Send to\" entry names an rclone remote; it is checked now.\n"
    "        The password is the first line of FILE; it is stored sealed. It encrypts\n"
    "        the archives the traditional ZIP way, or with AES-256 given --aes.\n"
    "        --verify tests each new archive before it replaces the previous one.\n"
    "        --keep-* keep, besides the size limit, the newest N archives and the newest\n"
    "        of each of the last N days, ISO weeks or months that hold one; after each\n"
    "        successful run the task's other archives are deleted (vst-cli trim).\n"
    "        FORMAT is the date of the archive names, \"YYYY-MM-DD-HH-MM-SS\" or coarser.\n"
    "        --mode incremental packs what changed since the previous run, differential\n"
    "        what changed since the last full backup; both need a date format with\n"
    "        minutes or seconds. A new full backup comes after --full-every days\n"
    "        (default 7, 0 never) or when a chain would exceed --chain-max archives (30).\n"
    "show    prints the task's settings (never its password).\n"
    "remove  moves the task file to the Trash.\n"
    "See vestary-task(5) for the task file.\n";

// Returns the exit status, so that a caller can report and leave in one statement.
int usageError(const QString& message) {
    std::fprintf(stderr, "vst-cli task: %s\n\n%s", qPrintable(message), usage);
    return 2;
}

// An offsite "Send to" target that does not answer now is kept: it may be offline for
// a while. The user is told.
void warnAboutOffsiteTargets(const TTask& task) {
    // The status text is read line by line and matched by its ending: a line such as "nas:backups:
    // reachable" is passed over, and one with another ending is printed whole as a warning. The
    // test depends on that exact wording, so the two must change together.
    const QString status = OffsiteStatus(task.CopyTo, false);
    for (const QString& line : status.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.endsWith(QLatin1String(": reachable")))
            std::fprintf(stderr, "vst-cli task add: warning: %s\n", qPrintable(line));
}

int addTask(const QStringList& args) {
    std::unique_ptr<TTask> task;
    try {
        // Each kind of exception has its own message and exit status. TaskFromArguments can throw
        // the first two before a task file is written. The pointer is declared outside the try
        // block because the task is still needed after it.
        task = TaskFromArguments(args);
        task->SaveToFile();
    } catch (const TaskArgumentError& error) {
        std::fprintf(stderr, "vst-cli task add: %s\n", error.what());
        return 2;
    } catch (const ProtectedValueError& error) {
        std::fprintf(stderr, "vst-cli task add: the password cannot be stored sealed: %s\n",
                     error.what());
        return 1;
    } catch (const FileWriteError& error) {
        std::fprintf(stderr, "vst-cli task add: %s\n", error.what());
        return 1;
    }
    std::printf("Task \"%s\" written to %s\n", qPrintable(task->TaskName),
                qPrintable(task->FileName()));
    // Comes after the save and leaves the exit status at 0, so a remote that is offline does not
    // stop the task from being added.
    warnAboutOffsiteTargets(*task);
    return 0;
}

QString passwordText(const TTask& task) {
    // Tested before the empty password, so that one which is stored but unreadable is not shown as
    // "none". The password itself is not part of any of these texts.
    if (task.PasswordUnreadable())
        return QStringLiteral("set, but it cannot be read (%1): set it again")
            .arg(task.PasswordProblem);
    if (task.Password.isEmpty())
        return QStringLiteral("none");
    return task.UsesAes() ? QStringLiteral("set (AES-256)") : QStringLiteral("set");
}

QString keepText(const KeepRules& keep) {
    if (!keep.Any())
        return QStringLiteral("by the size limit alone");
    QStringList rules;
    // Rules with a count of 0 are left out: Last 7 and Monthly 12 with the others at 0 give "last
    // 7, monthly 12".
    const auto add = [&rules](int count, const char* what) {
        if (count > 0)
            rules << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(count);
    };
    add(keep.Last, "last");
    add(keep.Daily, "daily");
    add(keep.Weekly, "weekly");
    add(keep.Monthly, "monthly");
    return rules.join(QStringLiteral(", "));
}

void printList(QTextStream& out, const char* label, const QStringList& lines) {
    // Each entry gets its own labelled line, so paths with spaces or commas stay unambiguous. An
    // empty list prints nothing, not even the label.
    for (const QString& line : lines)
        out << label << line << '\n';
}

void printTask(const TTask& task) {
    // The stream buffers its text and writes it out when it goes out of scope at the end of this
    // function.
    QTextStream out(stdout);
    out << "Name: " << task.TaskName << '\n'
        << "File: " << task.FileName() << '\n'
        << "Title: " << task.ArcName << '\n'
        << "Backup directory: " << task.TargetPath << '\n';
    printList(out, "Include: ", task.Include);
    printList(out, "Exclude: ", task.Exclude);
    printList(out, "Send to: ", task.CopyTo);
    // ScheduleText uses the words that --schedule takes, so a plain daily, weekday or monthly line
    // can be typed back as shown.
    for (const auto& line : task.Schedule)
        out << "Schedule: " << ScheduleText(*line) << '\n';
    out << "Compression level: " << task.CompressionLevel << '\n'
        << "Size limit: " << task.MaxSize << " MB\n"
        << "Password: " << passwordText(task) << '\n'
        << "Verify: " << (task.Verify ? "yes" : "no") << '\n'
        << "Keep: " << keepText(task.Keep) << '\n'
        << "Last run: "
        << (task.PDateTime == TTask::NeverRan() ? QStringLiteral("never")
                                                : FormatDateTime(task.PDateTime))
        << '\n'
        << "Result: " << task.PResult << '\n';
}

} // namespace

int RunTaskCommand(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // Must come before the subcommand is taken, so that --home may stand in front of it, and
    // before the arguments reach TaskFromArguments, which refuses --home as unknown.
    if (!ApplyHomeArgument(args))
        return usageError(QStringLiteral("--home needs a folder"));
    if (args.isEmpty())
        return usageError(QStringLiteral("missing subcommand"));
    const QString subcommand = args.takeFirst();
    // add leaves here, ahead of the one-name rule below, because it takes options too and needs no
    // existing task.
    if (subcommand == QLatin1String("add"))
        return addTask(args);
    if (subcommand != QLatin1String("show") && subcommand != QLatin1String("remove"))
        return usageError(QStringLiteral("unknown subcommand '%1'").arg(subcommand));
    if (args.size() != 1)
        return usageError(QStringLiteral("%1 takes one task name").arg(subcommand));

    TTasksList tasks;
    tasks.LoadAll();
    const TTask* task =
        FindTaskOrSay(tasks, QStringLiteral("task %1").arg(subcommand), args.first());
    if (!task)
        return 2;
    if (subcommand == QLatin1String("show")) {
        printTask(*task);
        return 0;
    }
    // The task's file is what gets moved; its archives are not touched here. On failure the
    // success line is not printed and the status is 1.
    if (!MoveToTrash(task->FileName())) {
        std::fprintf(stderr, "vst-cli task remove: cannot move %s to the Trash\n",
                     qPrintable(task->FileName()));
        return 1;
    }
    std::printf("Task \"%s\" moved to the Trash\n", qPrintable(task->TaskName));
    return 0;
}

} // namespace vst::cli
