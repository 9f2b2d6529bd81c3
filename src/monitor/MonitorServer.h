#pragma once

#include "MonitorConnection.h"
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
    int MaxConnections = 64;
    int MaxConnectionsPerAddress = 4;
    // From the connection or the previous answer to the end of the next request.
    std::chrono::milliseconds RequestTimeout{30000};
    PasswordThrottle::Limits Guessing{};
};

// The monitoring server. It lives on the main thread, which owns the tasks and the
// settings; each connection is served on a thread of its own, and the reports are built
// on the main thread at the connection's request while the connection waits.
class MonitorServer : public QObject, private MonitorHost {
    Q_OBJECT
public:
    static constexpr int DefaultMaxConnections = MonitorLimits{}.MaxConnections;

    MonitorServer(const TTasksList& tasks, const OptionsList& options, const RunState& runs,
                  QObject* parent = nullptr, const MonitorLimits& limits = {});
    ~MonitorServer() override;

    // Listens on every local address at the port setting; on failure warns through the
    // UI port and stays stopped. True when listening.
    bool StartMonitor();
    // Stops listening and ends every connection; returns when their threads have ended.
    void StopMonitor();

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

    std::string Password() const override;
    std::optional<QStringList> Report(int command, const QString& imageBase) override;
    bool WrongPassword(const std::string& peer) override;
    void RightPassword(const std::string& peer) override;

    void Accept(int fd);
    // Connections from the address still being served.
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
    PasswordThrottle throttle_;
    std::unique_ptr<MonitorListener> listener_;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_; // main thread only
    std::uint64_t nextId_ = 0;

    // Report requests from connection threads; stopping_ makes every waiter give up.
    std::mutex jobsLock_;
    std::condition_variable jobsChanged_;
    bool stopping_ = false;
};

} // namespace vst
