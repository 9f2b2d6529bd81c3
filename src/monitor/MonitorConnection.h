#pragma once

#include "SocketStream.h"

#include <QString>
#include <QStringList>

#include <chrono>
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
    // The peer gave a wrong password. Returns when its refusal may go out, which after a
    // few in a row is later; false when the connection must end instead.
    virtual bool WrongPassword() = 0;
    // The peer proved it knows the password: its run of failures is over.
    virtual void RightPassword() = 0;
};

struct ConnectionTimeouts {
    // From the connection or the previous answer to the end of the next request.
    std::chrono::milliseconds Request{30000};
    // The same while the connection has not yet proved that it knows the password.
    std::chrono::milliseconds Challenge{5000};
};

// The challenge: short date, long time and a random number in [0, 1), with nothing between.
QString ChallengeText();

// The server's side of one connection: request after request until the monitor closes
// it, a read fails, a bound is broken or a request is not complete within its timeout
// (counted from the end of the previous answer): a short one until a right password
// came, so that connections that never prove anything do not hold the server long.
class MonitorConnection {
public:
    MonitorConnection(int fd, MonitorHost& host, const ConnectionTimeouts& timeouts)
        : stream_(fd), host_(host), timeouts_(timeouts) {}

    void Serve();

private:
    // One request; false when the connection must end.
    bool ServeRequest();
    bool Refuse() { return Send({}); }
    bool Send(const std::string& enciphered);

    SocketStream stream_;
    MonitorHost& host_;
    const ConnectionTimeouts timeouts_;
    bool proven_ = false;
};

} // namespace vst
