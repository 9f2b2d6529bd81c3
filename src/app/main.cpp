#include "AppCore.h"
#include "DesktopProgram.h"
#include "Paths.h"
#include "SignalQuit.h"
#include "SingleInstance.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* const usage =
    "Usage: vst [/hide] [--home DIR] [--headless]\n"
    "\n"
    "  /hide       start hidden in the tray\n"
    "  --home DIR  keep settings, tasks, log and archives in DIR\n"
    "  --headless  run the scheduler, backups and monitor without windows\n"
    "  --version   print the version\n";

// Windows need a display (or a platform chosen outright, as tests do) and no --headless.
bool WantsWindows(int argc, char* argv[]) {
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
    const bool windows = WantsWindows(argc, argv);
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
    if (!vst::ApplyHomeArgument(args)) {
        std::fputs(usage, stderr);
        return 2;
    }
    args.removeAll(QStringLiteral("--headless"));
    const bool hide = args.removeAll(QStringLiteral("/hide")) > 0;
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

    vst::AppCore core(!windows);
    core.Start();
    // SIGTERM and Ctrl+C end the program as Exit does, without asking.
    vst::SignalQuit quit;
    QObject::connect(&quit, &vst::SignalQuit::QuitRequested, &app, &QCoreApplication::quit);
    if (windows)
        return vst::RunDesktop(core, instance, hide);
    std::fprintf(stderr, "vst: running without windows on %s\n", qPrintable(vst::DataFolder()));
    const int code = QCoreApplication::exec();
    core.Shutdown();
    return code;
}
