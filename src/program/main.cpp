#include "AppCore.h"
#include "DesktopProgram.h"
#include "Paths.h"
#include "SignalQuit.h"
#include "SingleInstance.h"
#include "StartArguments.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* const usage = "Usage: vst [/hide] [--home DIR] [--headless]\n"
                          "\n"
                          "  /hide       start hidden in the tray\n"
                          "  --home DIR  keep settings, tasks, log and archives in DIR\n"
                          "  --headless  run the scheduler, backups and monitor without windows\n"
                          "  --version   print the version\n";

// Windows need a display (or a platform chosen outright, as tests do) and no --headless.
bool wantsWindows(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            return false;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(variable); value && *value)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool windows = wantsWindows(argc, argv);
    std::unique_ptr<QCoreApplication> application =
        windows ? std::make_unique<QApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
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
    // exit, not quit: a window that hides to the tray when closed must not veto the end.
    QObject::connect(&quit, &vst::SignalQuit::QuitRequested, &app,
                     [] { QCoreApplication::exit(0); });

    vst::SingleInstance instance;
    if (!instance.BecomeTheInstance()) {
        std::fputs("vst: handed over to the running Vestary\n", stderr);
        return 0;
    }
    if (!instance.Listen())
        std::fputs("vst: cannot listen for other starts of the program\n", stderr);

    vst::AppCore core(!windows);
    core.Start();
    if (windows)
        return vst::RunDesktop(core, instance, start.Hide);
    std::fprintf(stderr, "vst: running without windows on %s\n", qPrintable(vst::DataFolder()));
    const int status = QCoreApplication::exec();
    // Outside the event loop, so no handler is left half-way: runs end before anything
    // they use goes away.
    core.Shutdown();
    return status;
}
