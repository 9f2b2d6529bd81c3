#include "AppCore.h"
#include "Paths.h"
#include "SignalQuit.h"
#include "SingleInstance.h"
#include "StartArguments.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const char* const usage = "Usage: vst [/hide] [--home DIR] [--headless]\n"
                          "\n"
                          "  /hide       start hidden in the tray\n"
                          "  --home DIR  keep settings, tasks, log and archives in DIR\n"
                          "  --headless  run the scheduler, backups and monitor without windows\n";

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vestary"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.2"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // Without its folder --home cannot be honoured, and guessing one could start on the
    // wrong data.
    if (!vst::ApplyHomeArgument(args)) {
        std::fputs(usage, stderr);
        return 2;
    }
    const vst::StartArguments start = vst::ParseStartArguments(args);
    for (const QString& argument : start.NotUnderstood)
        std::fprintf(stderr, "vst: warning: ignoring the argument '%s', which is not understood\n",
                     qPrintable(argument));

    // From here a SIGTERM or SIGINT ends the program through the shutdown below.
    vst::SignalQuit quit;
    QObject::connect(&quit, &vst::SignalQuit::QuitRequested, &app, &QCoreApplication::quit);

    vst::SingleInstance instance;
    if (!instance.BecomeTheInstance())
        return 0;
    if (!instance.Listen())
        std::fputs("vst: cannot listen for other starts of the program\n", stderr);

    // Until the windows exist the program runs without them and mirrors the log.
    vst::AppCore core(true);
    core.Start();
    std::fprintf(stderr, "vst: running without windows on %s\n", qPrintable(vst::DataFolder()));
    const int status = QCoreApplication::exec();
    // Outside the event loop, so no handler is left half-way: runs end before anything
    // they use goes away.
    core.Shutdown();
    return status;
}
