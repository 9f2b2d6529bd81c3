#include "Commands.h"

#include "FleetQuery.h"
#include "LocaleFormat.h"
#include "MonitorTargets.h"
#include "PasswordInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

namespace vst::cli {
namespace {

const char* const usage =
    "Usage: vst-cli monitor fleet [--password-file FILE] [--json] [--timeout SECONDS]\n"
    "                             [--targets FILE] HOST:PORT...\n"
    "\n"
    "Asks every machine's vst at once over the monitoring protocol and prints one table:\n"
    "machine, task, last run, result and newest archive, with one line for each machine\n"
    "that does not answer or refuses the password.\n"
    "  --password-file FILE  the password of every machine is the first line of FILE;\n"
    "                        without it the password is asked for on the terminal, or\n"
    "                        read from the first line of standard input\n"
    "  --json                a JSON list, one object per machine: target, status (ok,\n"
    "                        refused, unreachable), error and tasks\n"
    "  --timeout SECONDS     how long each machine may take to answer (default 5)\n"
    "  --targets FILE        more machines, one HOST:PORT a line; '#' starts a comment\n"
    "\n"
    "A machine is HOST:PORT, [IPV6]:PORT, or a host alone for port 4999. A machine that\n"
    "does not answer within the timeout, or announces a report over 16 MB, is given up\n"
    "with a line saying so; the others are not held up by it.\n"
    "Exit status: 0 every machine answered, 1 one or more did not, 2 usage error.\n";

struct FleetRequest {
    QStringList Targets;
    std::optional<QString> PasswordFile;
    std::chrono::milliseconds Timeout{5000};
    bool Json = false;
};

int usageError(const QString& message) {
    std::fprintf(stderr, "vst-cli monitor fleet: %s\n\n%s", qPrintable(message), usage);
    return 2;
}

std::optional<std::chrono::milliseconds> parseTimeout(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

// Fills the request from the arguments; an error text when they do not make one.
QString parse(const QStringList& args, FleetRequest& request) {
    QStringList fromFiles;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--json")) {
            request.Json = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!ParseTarget(arg))
                return QStringLiteral("'%1' is not HOST:PORT").arg(arg);
            request.Targets << arg;
            continue;
        }
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value").arg(arg);
        const QString value = args[++i];
        if (arg == QLatin1String("--password-file")) {
            request.PasswordFile = value;
        } else if (arg == QLatin1String("--timeout")) {
            const auto timeout = parseTimeout(value);
            if (!timeout)
                return QStringLiteral("bad timeout '%1' (seconds, above 0)").arg(value);
            request.Timeout = *timeout;
        } else if (arg == QLatin1String("--targets")) {
            QString error;
            const auto listed = ReadTargetsFile(value, error);
            if (!listed)
                return error;
            fromFiles << *listed;
        } else {
            return QStringLiteral("unknown option '%1'").arg(arg);
        }
    }
    request.Targets = fromFiles + request.Targets;
    if (request.Targets.isEmpty())
        return QStringLiteral("no machine named");
    return {};
}

QString statusName(FleetAnswer::Status status) {
    switch (status) {
    case FleetAnswer::Status::Ok:
        return QStringLiteral("ok");
    case FleetAnswer::Status::Refused:
        return QStringLiteral("refused");
    case FleetAnswer::Status::Unreachable:
        break;
    }
    return QStringLiteral("unreachable");
}

QJsonObject answerJson(const QString& target, const FleetAnswer& answer) {
    QJsonArray tasks;
    for (const TaskStatus& task : answer.Tasks)
        tasks.append(ToJson(task));
    return QJsonObject{{"target", target},
                       {"status", statusName(answer.State)},
                       {"error", QString::fromStdString(answer.Error)},
                       {"tasks", tasks}};
}

using Row = std::array<QString, 5>;

// A task's row, its times in this machine's zone.
Row taskRow(const QString& target, const TaskStatus& task) {
    const QString lastRun = task.LastRun.isValid() ? FormatDateTime(task.LastRun.toLocalTime())
                                                   : QStringLiteral("never");
    const QString result = task.Running ? QStringLiteral("Running") : task.Result;
    const QString newest =
        task.NewestArchive.isEmpty() ? QStringLiteral("none") : task.NewestArchive;
    return {target, task.Name, lastRun, result, newest};
}

// A machine without task rows says why in the task column and leaves the rest empty;
// its error reads as a sentence after the machine.
std::vector<Row> fleetRows(const QStringList& targets, const std::vector<FleetAnswer>& answers) {
    std::vector<Row> rows{{QStringLiteral("MACHINE"), QStringLiteral("TASK"),
                           QStringLiteral("LAST RUN"), QStringLiteral("RESULT"),
                           QStringLiteral("NEWEST ARCHIVE")}};
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const FleetAnswer& answer = answers[static_cast<std::size_t>(i)];
        if (answer.State != FleetAnswer::Status::Ok)
            rows.push_back({targets[i], QString::fromStdString(answer.Error)});
        else if (answer.Tasks.empty())
            rows.push_back({targets[i], QStringLiteral("no tasks")});
        for (const TaskStatus& task : answer.Tasks)
            rows.push_back(taskRow(targets[i], task));
    }
    return rows;
}

void printTable(QTextStream& out, const std::vector<Row>& rows) {
    // A failure text sits in the task column and runs on: it does not widen the table.
    const auto isFailure = [](const Row& row) { return row[2].isEmpty(); };
    std::array<qsizetype, 5> widths{};
    for (const Row& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            if (column == 0 || !isFailure(row))
                widths[column] = std::max(widths[column], row[column].size());
    for (const Row& row : rows) {
        QString line;
        for (std::size_t column = 0; column < row.size(); ++column)
            line += row[column].leftJustified(widths[column] + 2);
        out << line.trimmed() << '\n';
    }
}

} // namespace

int RunMonitorFleetCommand(const QStringList& args) {
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    FleetRequest request;
    if (const QString error = parse(args, request); !error.isEmpty())
        return usageError(error);
    const auto password =
        PasswordFromFileOrTerminal(request.PasswordFile, QStringLiteral("Password"));
    if (!password) {
        std::fprintf(stderr, "vst-cli monitor fleet: cannot read the password file %s\n",
                     qPrintable(*request.PasswordFile));
        return 1;
    }

    std::vector<FleetTarget> targets;
    for (const QString& target : request.Targets)
        targets.push_back(*ParseTarget(target));
    const std::vector<FleetAnswer> answers = AskFleet(targets, *password, request.Timeout);

    QTextStream out(stdout);
    if (request.Json) {
        QJsonArray list;
        for (qsizetype i = 0; i < request.Targets.size(); ++i)
            list.append(answerJson(request.Targets[i], answers[static_cast<std::size_t>(i)]));
        out << QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else {
        printTable(out, fleetRows(request.Targets, answers));
    }
    const bool allAnswered = std::all_of(answers.begin(), answers.end(), [](const auto& answer) {
        return answer.State == FleetAnswer::Status::Ok;
    });
    return allAnswered ? 0 : 1;
}

} // namespace vst::cli
