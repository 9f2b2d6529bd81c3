#include "MonitorTargets.h"

#include "MonitorProtocol.h"

#include <QFile>

namespace vst::cli {

std::optional<std::uint16_t> ParsePort(const QString& text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

std::optional<FleetTarget> ParseTarget(const QString& text) {
    QString host = text;
    std::optional<QString> port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
        if (!rest.isEmpty())
            port = rest.mid(1);
    } else if (text.count(u':') == 1) {
        host = text.section(u':', 0, 0);
        port = text.section(u':', 1);
    }
    // Several colons without brackets: an IPv6 address alone.
    if (host.isEmpty() || host.contains(u' '))
        return std::nullopt;
    const auto number =
        port ? ParsePort(*port) : std::optional<std::uint16_t>(monitor::DefaultPort);
    if (!number)
        return std::nullopt;
    return FleetTarget{host.toStdString(), *number};
}

std::optional<QStringList> ReadTargetsFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read the targets file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QStringList targets;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).section(u'#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        if (!ParseTarget(line)) {
            error = QStringLiteral("%1, line %2: '%3' is not HOST:PORT")
                        .arg(path)
                        .arg(number)
                        .arg(line);
            return std::nullopt;
        }
        targets << line;
    }
    return targets;
}

} // namespace vst::cli
