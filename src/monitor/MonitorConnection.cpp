/*
 * Serves one monitor connection as a loop of challenge and reply. A command number comes in, a
 * fresh text goes out, and the peer must return it enciphered with the shared password before the
 * host is asked for the report. A false from any step ends the loop, while a refusal that went out
 * keeps it running.
 */
#include "MonitorConnection.h"

#include "Clock.h"
#include "LocaleFormat.h"
#include "MonitorProtocol.h"
#include "Rc5.h"

#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>

namespace vst {

QString ChallengeText() {
    const QDateTime now = CurrentDateTime();
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double number = QRandomGenerator::global()->generateDouble();
    return FormatShortDate(now.date()) + FormatLongTime(now.time()) +
           locale.toString(number, 'g', 15);
}

void MonitorConnection::Serve() {
    while (ServeRequest()) {
    }
}

bool MonitorConnection::ServeRequest() {
    const auto timeout =
        proven_ ? timeouts_.Request : std::min(timeouts_.Request, timeouts_.Challenge);
    stream_.SetDeadline(std::chrono::steady_clock::now() + timeout);
    const auto command = stream_.ReadInt();
    if (!command)
        return false;
    const std::string challenge = ChallengeText().toStdString();
    if (!stream_.Write(challenge + "\r\n"))
        return false;

    // Checked before the cast, since a negative length would become a huge size_t.
    const auto length = stream_.ReadInt();
    if (!length || *length < 0 || *length > monitor::MaxReplyLength)
        return false;
    auto reply = stream_.ReadBytes(static_cast<std::size_t>(*length));
    if (!reply)
        return false;
    const auto imageBase = stream_.ReadLine(monitor::MaxImageBaseLength);
    if (!imageBase)
        return false;

    // The whole request has been read by now, so a refusal leaves the stream at the start of the
    // next command. With no password set, everyone is refused, without a call to WrongPassword.
    const std::string password = host_.Password();
    if (password.empty())
        return Refuse();
    rc5::DecryptText(*reply, password);
    if (*reply != challenge)
        return host_.WrongPassword() && Refuse();
    proven_ = true;
    host_.RightPassword();

    // An empty list still counts as a report; only nullopt ends the connection.
    const auto lines = host_.Report(*command, QString::fromStdString(*imageBase));
    if (!lines)
        return false;
    std::string report;
    for (const QString& line : *lines)
        report += line.toStdString() + "\r\n";
    rc5::EncryptText(report, password);
    return Send(report);
}

bool MonitorConnection::Send(const std::string& enciphered) {
    std::string message;
    AppendInt(message, static_cast<std::int32_t>(enciphered.size()));
    message += enciphered;
    return stream_.Write(message);
}

} // namespace vst
