#pragma once

#include "SocketStream.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace vst {

// What a connection asks of its server; called on the connection's thread.
class MonitorHost {
public:
    virtual ~MonitorHost() = default;
    // The monitoring password as UTF-8; empty when none is set.
    virtual std::string Password() const = 0;
    // The lines of a command's report, built where the task data may be read;
    // nullopt when the report cannot be had (the server is stopping).
    virtual std::optional<QStringList> Report(int command, const QString& imageBase) = 0;
};

// The challenge: short date, long time and a random number in [0, 1), with nothing between.
QString ChallengeText();

// The server's side of one connection: request after request until the monitor closes
// it, a read fails or a bound is broken.
class MonitorConnection {
public:
    MonitorConnection(int fd, MonitorHost& host) : stream_(fd), host_(host) {}

    void Serve();

private:
    // One request; false when the connection must end.
    bool ServeRequest();
    bool Refuse() { return Send({}); }
    bool Send(const std::string& enciphered);

    SocketStream stream_;
    MonitorHost& host_;
};

} // namespace vst
