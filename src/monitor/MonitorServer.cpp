#include "MonitorServer.h"

#include "HtmlLog.h"
#include "MonitorProtocol.h"
#include "MonitorReports.h"
#include "Options.h"
#include "QueuedCalls.h"
#include "UiPort.h"

#include <QTcpServer>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <system_error>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vst {

// Hands each accepted socket to the server as a bare descriptor.
class MonitorListener : public QTcpServer {
public:
    explicit MonitorListener(std::function<void(int)> accept) : accept_(std::move(accept)) {}

protected:
    void incomingConnection(qintptr fd) override { accept_(static_cast<int>(fd)); }

private:
    std::function<void(int)> accept_;
};

// One connection, and what it asks of the server on its thread.
struct MonitorServer::Connection : MonitorHost {
    explicit Connection(MonitorServer& owner) : Server(owner) {}

    std::string Password() const override { return Server.Password(); }
    std::optional<QStringList> Report(int command, const QString& imageBase) override {
        return Server.Report(command, imageBase);
    }
    bool WrongPassword() override { return Server.WrongPassword(*this); }
    void RightPassword() override {
        Proven = true;
        Server.RightPassword(*this);
    }
    bool Live() const { return !Ended && !Displaced; }

    MonitorServer& Server;
    UniqueFd Fd;
    std::string Peer;
    std::thread Thread;
    std::atomic<bool> Ended = false;     // served to the end, not yet collected
    std::atomic<bool> Proven = false;    // a right password came on it
    std::atomic<bool> Displaced = false; // ended to make room; set under jobsLock_
};

struct MonitorServer::ReportJob {
    int Command = 0;
    QString ImageBase;
    QStringList Lines;
    bool Done = false;
    bool Failed = false;
    bool Abandoned = false;
};

namespace {

// The stored port setting as a TCP port; nullopt when it is not one.
std::optional<std::uint16_t> parsePort(const QString& text) {
    bool ok = false;
    const long long port = text.trimmed().toLongLong(&ok);
    if (!ok || port < 0 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// The peer's address as text; an IPv4 client of the dual-stack socket by its IPv4 form.
std::string peerAddress(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4)
        peer = QHostAddress(v4);
    return peer.toString().toStdString();
}

// Tells a connection refused for load why, in place of its challenge, and closes it.
// Nothing here may block the main thread: the line fits any fresh socket's buffer.
void refuseForLoad(int fd) {
    std::string line(monitor::BusyLine);
    line += "\r\n";
    ::send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // What the client sent already is read, so that closing does not reset the connection
    // before the client has read the line; a client that keeps sending is not waited for.
    std::array<char, 512> unread;
    for (int i = 0; i < 16 && ::recv(fd, unread.data(), unread.size(), MSG_DONTWAIT) > 0; ++i) {
    }
}

} // namespace

MonitorServer::MonitorServer(const TTasksList& tasks, const OptionsList& options,
                             const RunState& runs, QObject* parent, const MonitorLimits& limits)
    : QObject(parent), tasks_(tasks), options_(options), runs_(runs), limits_(limits),
      mainThread_(new QueuedCalls(this)), throttle_(limits.Guessing),
      listener_(std::make_unique<MonitorListener>([this](int fd) { Accept(fd); })) {}

MonitorServer::~MonitorServer() {
    StopMonitor();
}

bool MonitorServer::StartMonitor() {
    if (IsListening())
        return true;
    const QString setting = options_.Get(opt::WebPort, QString::number(monitor::DefaultPort));
    const auto port = parsePort(setting);
    if (!port || !listener_->listen(QHostAddress::Any, *port)) {
        Ui().ShowMessage(QStringLiteral("TCP/IP. Error.. Port: ") + setting, UiPort::Icon::Warning);
        return false;
    }
    return true;
}

void MonitorServer::StopMonitor() {
    listener_->close();
    {
        const std::lock_guard lock(jobsLock_);
        stopping_ = true;
    }
    jobsChanged_.notify_all();
    // Wakes every thread blocked on its socket; the descriptors stay open until joined.
    for (const auto& [id, connection] : connections_)
        ::shutdown(connection->Fd.get(), SHUT_RDWR);
    for (const auto& [id, connection] : connections_)
        connection->Thread.join();
    connections_.clear();
    const std::lock_guard lock(jobsLock_);
    stopping_ = false;
}

bool MonitorServer::IsListening() const {
    return listener_->isListening();
}

std::uint16_t MonitorServer::Port() const {
    return IsListening() ? listener_->serverPort() : 0;
}

void MonitorServer::Accept(int fd) {
    UniqueFd socket(fd);
    std::string peer = peerAddress(fd);
    if (!MakeRoomFor(peer)) {
        refuseForLoad(fd);
        return;
    }
    // The connection's thread reads and writes in blocking mode; replies go out at once.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A client that stops reading its answer holds the thread no longer than a request.
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(limits_.Timeouts.Request);
    timeval sendTimeout{static_cast<time_t>(timeout.count() / 1000000),
                        static_cast<suseconds_t>(timeout.count() % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);

    const std::uint64_t id = nextId_++;
    Connection& connection =
        *connections_.emplace(id, std::make_unique<Connection>(*this)).first->second;
    connection.Fd = std::move(socket);
    connection.Peer = std::move(peer);
    try {
        connection.Thread = std::thread([this, id, &connection] { Serve(id, connection); });
    } catch (const std::system_error& error) {
        // No thread to serve it: closed like a connection beyond the cap.
        Log(QStringLiteral("Monitor: a connection is refused: %1")
                .arg(QString::fromLocal8Bit(error.what()).toHtmlEscaped()),
            1);
        connections_.erase(id);
    }
}

bool MonitorServer::MakeRoomFor(const std::string& peer) {
    if (ConnectionsFrom(peer) >= limits_.MaxConnectionsPerAddress)
        return false;
    if (LiveConnections() < limits_.MaxConnections)
        return true;
    Connection* const room = Displaceable(peer);
    if (room)
        Displace(*room);
    return room != nullptr;
}

MonitorServer::Connection* MonitorServer::Displaceable(const std::string& peer) {
    std::map<std::string, int> held;
    for (const auto& [id, connection] : connections_)
        if (connection->Live())
            ++held[connection->Peer];
    const auto busiest = std::max_element(
        held.begin(), held.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (busiest == held.end() || busiest->second < ConnectionsFrom(peer) + 2)
        return nullptr;
    // The map is in the order of the connections' arrival.
    for (const auto& [id, connection] : connections_)
        if (connection->Live() && !connection->Proven && connection->Peer == busiest->first)
            return connection.get();
    return nullptr;
}

void MonitorServer::Displace(Connection& connection) {
    {
        const std::lock_guard lock(jobsLock_);
        connection.Displaced = true;
    }
    jobsChanged_.notify_all();
    ::shutdown(connection.Fd.get(), SHUT_RDWR);
}

int MonitorServer::LiveConnections() const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& entry) { return entry.second->Live(); }));
}

int MonitorServer::ConnectionsFrom(const std::string& peer) const {
    return static_cast<int>(
        std::count_if(connections_.begin(), connections_.end(), [&](const auto& entry) {
            return entry.second->Peer == peer && entry.second->Live();
        }));
}

void MonitorServer::Serve(std::uint64_t id, Connection& connection) {
    const int fd = connection.Fd.get();
    try {
        MonitorConnection(fd, connection, limits_.Timeouts).Serve();
    } catch (const std::exception& error) {
        Log(QStringLiteral("Monitor: a connection ended: %1")
                .arg(QString::fromLocal8Bit(error.what()).toHtmlEscaped()),
            1);
    }
    // The peer learns of the end at once; the descriptor is closed when collected.
    ::shutdown(fd, SHUT_RDWR);
    connection.Ended = true;
    mainThread_->Post([this, id] { Collect(id); });
}

void MonitorServer::Collect(std::uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return; // already ended by StopMonitor
    found->second->Thread.join();
    connections_.erase(found);
}

std::string MonitorServer::Password() const {
    return options_.WebPassword().toStdString();
}

std::optional<QStringList> MonitorServer::Report(int command, const QString& imageBase) {
    auto job = std::make_shared<ReportJob>();
    job->Command = command;
    job->ImageBase = imageBase;
    mainThread_->Post([this, job] { Build(*job); });

    std::unique_lock lock(jobsLock_);
    jobsChanged_.wait(lock, [&] { return job->Done || stopping_; });
    if (!job->Done || job->Failed) {
        job->Abandoned = true;
        return std::nullopt;
    }
    return std::move(job->Lines);
}

bool MonitorServer::WrongPassword(Connection& connection) {
    const PasswordThrottle::Verdict verdict = throttle_.Failed(connection.Peer);
    if (verdict.BurstBegins) {
        const QString text =
            QStringLiteral("Monitor: wrong passwords from %1. Further answers to it are delayed.")
                .arg(QString::fromStdString(connection.Peer).toHtmlEscaped());
        Log(text, 1);
    }
    if (const auto& global = verdict.Global) {
        const QString text = QStringLiteral("Monitor: %1 wrong passwords from %2 addresses in %3 "
                                            "s. Answers to wrong passwords are slowed down for "
                                            "every address.")
                                 .arg(global->Failures)
                                 .arg(global->Addresses)
                                 .arg(global->Span.count());
        Log(text, 1);
    }
    std::unique_lock lock(jobsLock_);
    return !jobsChanged_.wait_for(lock, verdict.Delay,
                                  [&] { return stopping_ || connection.Displaced; });
}

void MonitorServer::RightPassword(const Connection& connection) {
    throttle_.Succeeded(connection.Peer);
}

void MonitorServer::Build(ReportJob& job) {
    {
        const std::lock_guard lock(jobsLock_);
        if (job.Abandoned)
            return;
    }
    QStringList lines;
    bool failed = false;
    try {
        lines = BuildReport(job.Command, tasks_, runs_, job.ImageBase);
    } catch (const std::exception& error) {
        Log(QStringLiteral("Monitor: a report failed: %1")
                .arg(QString::fromLocal8Bit(error.what()).toHtmlEscaped()),
            2);
        failed = true;
    }
    {
        const std::lock_guard lock(jobsLock_);
        job.Lines = std::move(lines);
        job.Failed = failed;
        job.Done = true;
    }
    jobsChanged_.notify_all();
}

void MonitorServer::Log(const QString& message, int level) {
    // The log is written on the main thread only.
    mainThread_->Post([this, message, level] {
        const bool written = WriteLog(message, true, level);
        emit LogEntryWritten(message, level);
        if (!written)
            emit LogEntryWritten(LogNotWritten(), LogError);
    });
}

} // namespace vst
