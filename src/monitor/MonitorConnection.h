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
    // few in a row is later; false when the server is stopping.
    virtual bool WrongPassword(const std::string& peer) = 0;
    // The peer proved it knows the password: its run of failures is over.
    virtual void RightPassword(const std::string& peer) = 0;
};

// The challenge: short date, long time and a random number in [0, 1), with nothing between.
QString ChallengeText();

// The server's side of one connection: request after request until the monitor closes
// it, a read fails, a bound is broken or a request is not complete within the timeout
// (counted from the end of the previous answer).
class MonitorConnection {
public:
    MonitorConnection(int fd, MonitorHost& host, std::string peer,
                      std::chrono::milliseconds requestTimeout)
        : stream_(fd), host_(host), peer_(std::move(peer)), requestTimeout_(requestTimeout) {}

    void Serve();

private:
    // One request; false when the connection must end.
    bool ServeRequest();
    bool Refuse() { return Send({}); }
    bool Send(const std::string& enciphered);

    SocketStream stream_;
    MonitorHost& host_;
    const std::string peer_;
    const std::chrono::milliseconds requestTimeout_;
};

} // namespace vst
