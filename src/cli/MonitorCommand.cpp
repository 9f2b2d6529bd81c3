#include "Commands.h"

#include "MonitorClient.h"
#include "MonitorProtocol.h"
#include "MonitorTargets.h"
#include "PasswordInput.h"

#include <cstdio>
#include <optional>
#include <string>

namespace vst::cli {
namespace {

const char* const usage =
    "Usage: vst-cli monitor [--host HOST] [--port PORT] [--password-file FILE]\n"
    "                       [--image-base TEXT] tasks|dirs|log\n"
    "       vst-cli monitor fleet [OPTIONS] HOST:PORT...   (vst-cli monitor fleet --help)\n"
    "\n"
    "Asks a running vst for a report over the monitoring protocol and prints it.\n"
    "  --host HOST           the computer running vst (default 127.0.0.1)\n"
    "  --port PORT           its monitoring port (default 4999)\n"
    "  --password-file FILE  the password is the first line of FILE; without it the\n"
    "                        password is asked for on the terminal, or read from the\n"
    "                        first line of standard input\n"
    "  --image-base TEXT     put before the picture paths of the report (default empty)\n"
    "\n"
    "Exit status: 0 report printed, 1 refused by the server or no connection, 2 usage error.\n";

struct Request {
    std::string Host = "127.0.0.1";
    std::uint16_t Port = monitor::DefaultPort;
    std::optional<QString> PasswordFile;
    std::string ImageBase;
    int Command = 0;
};

int usageError(const QString& message) {
    std::fprintf(stderr, "vst-cli monitor: %s\n\n%s", qPrintable(message), usage);
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "vst-cli monitor: %s\n", message.c_str());
    return 1;
}

std::optional<int> commandNumber(const QString& name) {
    if (name == QLatin1String("tasks"))
        return monitor::TaskReport;
    if (name == QLatin1String("dirs"))
        return monitor::DirsReport;
    if (name == QLatin1String("log"))
        return monitor::LogReport;
    return std::nullopt;
}

// Fills the request from the arguments; an error text when they do not make one.
QString parse(const QStringList& args, Request& request) {
    std::optional<int> command;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            if (command)
                return QStringLiteral("more than one report named");
            command = commandNumber(arg);
            if (!command)
                return QStringLiteral("unknown report '%1'").arg(arg);
            continue;
        }
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value").arg(arg);
        const QString value = args[++i];
        if (arg == QLatin1String("--host")) {
            request.Host = value.toStdString();
        } else if (arg == QLatin1String("--port")) {
            const auto port = ParsePort(value);
            if (!port)
                return QStringLiteral("bad port '%1'").arg(value);
            request.Port = *port;
        } else if (arg == QLatin1String("--password-file")) {
            request.PasswordFile = value;
        } else if (arg == QLatin1String("--image-base")) {
            if (value.contains(QLatin1Char('\n')))
                return QStringLiteral("the image base cannot hold a line break");
            request.ImageBase = value.toStdString();
        } else {
            return QStringLiteral("unknown option '%1'").arg(arg);
        }
    }
    if (!command)
        return QStringLiteral("no report named");
    request.Command = *command;
    return {};
}

} // namespace

int RunMonitorCommand(const QStringList& args) {
    if (!args.isEmpty() && args.first() == QLatin1String("fleet"))
        return RunMonitorFleetCommand(args.mid(1));
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    Request request;
    if (const QString error = parse(args, request); !error.isEmpty())
        return usageError(error);

    const auto password =
        PasswordFromFileOrTerminal(request.PasswordFile, QStringLiteral("Password"));
    if (!password)
        return failure("cannot read the password file " + request.PasswordFile->toStdString());

    try {
        MonitorClient client(request.Host, request.Port);
        const auto report = client.Request(request.Command, *password, request.ImageBase);
        if (!report)
            return failure("the server refused the request (wrong password, or none set)");
        std::fwrite(report->data(), 1, report->size(), stdout);
        return 0;
    } catch (const MonitorError& error) {
        return failure(error.what());
    }
}

} // namespace vst::cli
