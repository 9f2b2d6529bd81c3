/*
 * Prints the stored tasks as tab-separated lines or, with --json, as one JSON array. The arguments
 * are worked through on a copy, and --home is applied before the list is loaded because it names
 * the folder the tasks come from. Both output forms treat TTask::NeverRan() as the mark of a task
 * without a run.
 */
#include "Commands.h"

#include "LocaleFormat.h"
#include "Paths.h"
#include "TasksList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace vst::cli {
namespace {

const char* const usage =
    "Usage: vst-cli tasks [--home DIR] [--json]\n"
    "\n"
    "Lists the tasks: name, last run, result and backup directory; a task whose stored\n"
    "password cannot be read (lost key, data from another machine) is marked.\n"
    "  --home DIR  the data folder holding vst.ini and Tasks/\n"
    "  --json      one JSON array of task objects\n";

QJsonValue lastRun(const TTask& task) {
    // The marker date becomes null, so a JSON reader never takes it for a real run.
    if (task.PDateTime == TTask::NeverRan())
        return QJsonValue::Null;
    return task.PDateTime.toString(Qt::ISODate);
}

QJsonObject toJson(const TTask& task) {
    QJsonArray schedule;
    for (const auto& line : task.Schedule) {
        schedule.append(QJsonObject{{"enabled", line->Enabled},
                                    {"time", line->Time.toString(QStringLiteral("HH:mm:ss"))},
                                    {"day", line->Day},
                                    {"weekday", line->Weekday},
                                    {"month", line->Month}});
    }
    return QJsonObject{{"name", task.TaskName},
                       {"title", task.ArcName},
                       {"backupDirectory", task.TargetPath},
                       {"lastRun", lastRun(task)},
                       {"result", task.PResult},
                       {"needsPassword", task.PasswordUnreadable()},
                       {"schedule", schedule}};
}

// Makes the same test as lastRun, but for readers of the plain list: a word instead of null, and
// the local date format instead of ISO.
QString lastRunText(const TTask& task) {
    return task.PDateTime == TTask::NeverRan() ? QStringLiteral("never")
                                               : FormatDateTime(task.PDateTime);
}

} // namespace

int RunTasksCommand(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // This has to come before the check for leftovers below: a --home still in args there would be
    // refused as unexpected.
    if (!ApplyHomeArgument(args)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // removeAll returns how many it removed, so a repeated --json is accepted as one.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (!args.isEmpty()) {
        std::fprintf(stderr, "vst-cli tasks: unexpected argument '%s'\n\n%s",
                     qPrintable(args.first()), usage);
        return 2;
    }

    TTasksList tasks;
    tasks.LoadAll();
    QTextStream out(stdout);
    if (json) {
        // Without tasks this stays an empty array, so the output is valid JSON in that case too.
        QJsonArray list;
        for (const auto& task : tasks)
            list.append(toJson(*task));
        out << QJsonDocument(list).toJson(QJsonDocument::Indented);
        return 0;
    }
    for (const auto& task : tasks) {
        out << task->TaskName << '\t' << lastRunText(*task) << '\t' << task->PResult << '\t'
            << task->TargetPath;
        // A line has four fields, and a fifth only when the password cannot be read.
        if (task->PasswordUnreadable())
            out << "\tneeds its password: " << task->PasswordProblem << ", set it again";
        out << '\n';
    }
    return 0;
}

} // namespace vst::cli
