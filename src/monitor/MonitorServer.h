#pragma once

#include "MonitorConnection.h"
#include "MonitorControl.h"
#include "PasswordThrottle.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vst {

class MonitorListener;
class OptionsList;
class RunState;
class TTasksList;

// What one client may take of the server, so that it cannot keep the others out.
struct MonitorLimits {
    // When all are taken, a new address may still take the place of a connection that
    // has not proved the password, from the address holding the most.
    int MaxConnections = 64;
    int MaxConnectionsPerAddress = 4;
    ConnectionTimeouts Timeouts{};
    PasswordThrottle::Limits Guessing{};
};

// The monitoring server. It lives on the main thread, which owns the tasks and the
// settings; each connection is served on a thread of its own, and the reports are built
// on the main thread at the connection's request while the connection waits.
class QueuedCalls;

class MonitorServer : public QObject, public MonitorControl {
    Q_OBJECT
public:
    static constexpr int DefaultMaxConnections = MonitorLimits{}.MaxConnections;

    MonitorServer(const TTasksList& tasks, const OptionsList& options, const RunState& runs,
                  QObject* Parent = nullptr, const MonitorLimits& limits = {});
    ~MonitorServer() override;

    bool StartMonitor() override;
    void StopMonitor() override;

    bool IsListening() const;
    // The port listened on (the setting 0 picks a free one); 0 when stopped.
    std::uint16_t Port() const;
    // Connection threads alive or not yet collected.
    int ConnectionCount() const { return static_cast<int>(connections_.size()); }

signals:
    // After the server wrote a log entry the user must see, on the main thread; a log that
    // refused the entry is announced as well.
    void LogEntryWritten(const QString& message, int level);

private:
    struct Connection;
    struct ReportJob;

    std::string Password() const;
    std::optional<QStringList> Report(int command, const QString& imageBase);
    bool WrongPassword(Connection& connection);
    void RightPassword(const Connection& connection);

    void Accept(int fd);
    // Whether a connection from the address may be served, after ending another one if
    // that makes room for it.
    bool MakeRoomFor(const std::string& peer);
    // The oldest connection not yet proved of the address holding the most connections,
    // when that address holds at least two more than `peer`; nullptr when none.
    Connection* Displaceable(const std::string& peer);
    void Displace(Connection& connection);
    // Connections still being served, in all and from one address.
    int LiveConnections() const;
    int ConnectionsFrom(const std::string& peer) const;
    void Serve(std::uint64_t id, Connection& connection); // on the connection's thread
    void Collect(std::uint64_t id);
    void Build(ReportJob& job);
    // Writes the entry into the log on the main thread and announces it; from any thread.
    void Log(const QString& message, int level);

    const TTasksList& tasks_;
    const OptionsList& options_;
    const RunState& runs_;
    const MonitorLimits limits_;
    // What connection threads hand to the main thread.
    QueuedCalls* mainThread_;
    PasswordThrottle throttle_;
    std::unique_ptr<MonitorListener> listener_;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_; // main thread only
    std::uint64_t nextId_ = 0;

    // Report requests and delayed refusals of connection threads; stopping_ makes every
    // waiter give up, a displaced connection's flag its own waiter.
    std::mutex jobsLock_;
    std::condition_variable jobsChanged_;
    bool stopping_ = false;
};

} // namespace vst
