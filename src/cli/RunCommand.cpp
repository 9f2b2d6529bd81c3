/*
 * Runs one backup of a named task in the foreground and turns its result into the exit status.
 * StartRun hands the task to a worker thread, while this thread sits in the Qt event loop, where a
 * timer redraws the progress, until the worker's finished signal ends the loop. The log goes to
 * standard output and the progress to standard error; shown_ records whether a progress line has
 * to be wiped before other text is printed.
 */
#include "Commands.h"

#include "ArcThread.h"
#include "Options.h"
#include "Paths.h"
#include "PluginsList.h"
#include "RunAlerts.h"
#include "RunHost.h"
#include "RunRegistry.h"
#include "TaskLookup.h"
#include "TasksList.h"
#include "TextHelpers.h"
#include "ZipCliArgs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace vst::cli {
namespace {

const char* const usage =
    "Usage: vst-cli run TASK [--home DIR]\n"
    "\n"
    "Runs one backup of the task, as the scheduler would, and writes the log.\n"
    "Exit status 0 when the run's result is \"Success\", 1 for \"Errors\".\n";

// Prints each log entry of the run on standard output, the progress on a terminal's
// standard error.
class TerminalHost : public RunHost {
public:
    void LogWritten(const QString& message, int level) override {
        ClearProgress();
        std::fprintf(stdout, "%s\n", qPrintable(PlainLogLine(message, level)));
        std::fflush(stdout);
    }
    // The log's line gives the engine's numbers only; the system says why.
    void FileFailed(const QString& fileName) override {
        const std::string reason = UnreadableReason(QFile::encodeName(fileName).toStdString());
        if (reason.empty())
            return;
        ClearProgress();
        std::fprintf(stdout, "error: %s: %s\n", qPrintable(PrintableText(fileName)),
                     reason.c_str());
        std::fflush(stdout);
    }
    void ShowProgress(const TArcThread& worker) {
        if (!isatty(STDERR_FILENO))
            return;
        // One mark stands for 5 percent: 47 gives 9 marks, 100 fills the 20 columns. With a plain
        // ASCII name the line takes 68 columns (22 bar, 4 number, 40 name, 2 spaces), which the 70
        // blanks of ClearProgress cover.
        const int percent = static_cast<int>(worker.Progress());
        const int filled = percent / 5;
        const QString file = PrintableText(QFileInfo(worker.CurrentFile()).fileName()).left(40);
        std::fprintf(stderr, "\r[%-20s] %3d%% %-40s", QByteArray(filled, '#').constData(), percent,
                     qPrintable(file));
        shown_ = true;
    }
    void ClearProgress() {
        if (!shown_)
            return;
        std::fprintf(stderr, "\r%-70s\r", "");
        shown_ = false;
    }

private:
    bool shown_ = false;
};

} // namespace

int RunRunCommand(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!ApplyHomeArgument(args) || args.size() != 1) {
        std::fputs(usage, stderr);
        return 2;
    }
    TPluginsList plugins; // those beside the program, as vst finds them
    plugins.FindPlugins();
    plugins.SortPlugins();
    OptionsList options;
    options.Load(SettingsFile());
    TTasksList tasks;
    tasks.LoadAll();
    TTask* task = FindTaskOrSay(tasks, QStringLiteral("run"), args.first());
    if (!task)
        return 2;

    TerminalHost host;
    RunRegistry runs;
    RunAlerts alerts(options);
    // Stays 1 unless RunFinished brings "Success", so a run that ends without that signal counts
    // as failed.
    int exitCode = 1;
    TArcThread* worker = StartRun(
        nullptr, *task, true, RunEnvironment{&options, &plugins, &host, &runs, &alerts, {}, {}});
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        if (runs.IsBusy(*task))
            host.ShowProgress(*worker);
    });
    progress.start(200);
    // The direct connection sets exitCode during the emit itself, not in a later pass of the event
    // loop.
    QObject::connect(
        worker, &TArcThread::RunFinished, worker,
        [&](const QString& result) { exitCode = result == QLatin1String("Success") ? 0 : 1; },
        Qt::DirectConnection);
    // With qApp as context this runs in the main thread, where the timer lives.
    QObject::connect(worker, &QThread::finished, qApp, [&] {
        progress.stop();
        host.ClearProgress();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    alerts.WaitForNotifications();
    return exitCode;
}

} // namespace vst::cli
