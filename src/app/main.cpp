#include "AppCore.h"
#include "Paths.h"
#include "SignalQuit.h"
#include "SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const char* const usage =
    "Usage: vst [/hide] [--home DIR] [--headless]\n"
    "\n"
    "  /hide       start hidden in the tray\n"
    "  --home DIR  keep settings, tasks, log and archives in DIR\n"
    "  --headless  run the scheduler, backups and monitor without windows\n"
    "  --version   print the version\n";

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vestary"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.2"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QLatin1String("--version"))) {
        std::printf("vst %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!vst::ApplyHomeArgument(args)) {
        std::fputs(usage, stderr);
        return 2;
    }
    args.removeAll(QStringLiteral("--headless"));
    args.removeAll(QStringLiteral("/hide"));
    if (!args.isEmpty()) {
        std::fprintf(stderr, "vst: unexpected argument '%s'\n\n%s", qPrintable(args.first()), usage);
        return 2;
    }

    vst::SingleInstance instance;
    if (instance.SignalRunningInstance()) {
        std::fputs("vst: handed over to the running Vestary\n", stderr);
        return 0;
    }
    if (!instance.Listen()) std::fputs("vst: cannot listen for other starts of the program\n", stderr);

    // Until the windows exist the program runs without them and mirrors the log.
    vst::AppCore core(true);
    core.Start();
    std::fprintf(stderr, "vst: running without windows on %s\n", qPrintable(vst::DataFolder()));
    vst::SignalQuit quit;
    QObject::connect(&quit, &vst::SignalQuit::QuitRequested, &app, [&] {
        core.Shutdown();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
