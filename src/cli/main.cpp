/*
 * Starts the command line program and passes control to one command. The first argument selects
 * the function, the rest goes to it unchanged, and its result becomes the process's exit status.
 * Version and help are answered here, and a missing or unknown command ends with status 2.
 */
#include "Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

const char* const usage =
    "Usage: vst-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  restore ARCHIVE [--to DIR]    put an archive's files back (vst-cli restore --help)\n"
    "  versions TASK PATH            list the versions of one file in the task's archives\n"
    "  run TASK [--home DIR]         run one backup of the task now\n"
    "  tasks [--home DIR] [--json]   list the tasks with their last run and result\n"
    "  task add|show|remove NAME ... make, show or remove a task (vst-cli task --help)\n"
    "  trim TASK [--dry-run]         delete the archives the keep rules and size limit let go\n"
    "  zip SUBCOMMAND ...            work on ZIP archives (vst-cli zip --help)\n"
    "  monitor tasks|dirs|log        ask a running vst for a monitoring report\n"
    "  monitor fleet HOST:PORT...    the tasks of many machines in one table\n"
    "  offsite list TASK             list the archives at the task's offsite targets\n"
    "\n"
    "Every command takes --help; --version prints the version.\n";

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Qt builds per-application folders from this name, so changing it can move where
    // QStandardPaths looks for data; it is set before a command runs.
    QCoreApplication::setApplicationName(QStringLiteral("vestary"));
    // Drops the program's own name. The application object must exist by now, as Qt takes the
    // arguments from it.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        // Help that was not asked for goes to standard error with status 2; --help prints the same
        // text on standard output with status 0.
        std::fputs(usage, stderr);
        return 2;
    }
    // Removes the command from the list, so "zip list a.zip" passes "list" and "a.zip" on. Names
    // are compared exactly, with case: "Run" is unknown.
    const QString command = args.takeFirst();
    if (command == QLatin1String("--version")) {
        std::printf("vst-cli %s\n", VST_VERSION);
        return 0;
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (command == QLatin1String("restore"))
        return vst::cli::RunRestoreCommand(args);
    if (command == QLatin1String("run"))
        return vst::cli::RunRunCommand(args);
    if (command == QLatin1String("tasks"))
        return vst::cli::RunTasksCommand(args);
    if (command == QLatin1String("task"))
        return vst::cli::RunTaskCommand(args);
    if (command == QLatin1String("versions"))
        return vst::cli::RunVersionsCommand(args);
    if (command == QLatin1String("trim"))
        return vst::cli::RunTrimCommand(args);
    if (command == QLatin1String("zip"))
        return vst::cli::RunZipCommand(args);
    if (command == QLatin1String("offsite"))
        return vst::cli::RunOffsiteCommand(args);
    if (command == QLatin1String("monitor"))
        return vst::cli::RunMonitorCommand(args);
    std::fprintf(stderr, "vst-cli: unknown command '%s'\n\n%s", qPrintable(command), usage);
    return 2;
}
