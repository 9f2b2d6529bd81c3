#include "MonitorServer.h"

#include "HtmlLog.h"
#include "MonitorProtocol.h"
#include "MonitorReports.h"
#include "Options.h"
#include "UiPort.h"

#include <QTcpServer>

#include <algorithm>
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

struct MonitorServer::Connection {
    UniqueFd fd;
    std::string peer;
    std::thread thread;
    std::atomic<bool> ended = false; // served to the end, not yet collected
};

struct MonitorServer::ReportJob {
    int command = 0;
    QString imageBase;
    QStringList lines;
    bool done = false;
    bool failed = false;
    bool abandoned = false;
};

namespace {

// The stored port setting as a TCP port; nullopt when it is not one.
std::optional<std::uint16_t> ParsePort(const QString& text) {
    bool ok = false;
    const long long port = text.trimmed().toLongLong(&ok);
    if (!ok || port < 0 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// The peer's address as text; an IPv4 client of the dual-stack socket by its IPv4 form.
std::string PeerAddress(int fd) {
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

} // namespace

MonitorServer::MonitorServer(const TTasksList& tasks, const OptionsList& options,
                             const RunState& runs, QObject* parent, const MonitorLimits& limits)
    : QObject(parent), tasks_(tasks), options_(options), runs_(runs), limits_(limits),
      throttle_(limits.Guessing),
      listener_(std::make_unique<MonitorListener>([this](int fd) { Accept(fd); })) {}

MonitorServer::~MonitorServer() {
    StopMonitor();
}

bool MonitorServer::StartMonitor() {
    if (IsListening())
        return true;
    const QString setting = options_.Get(opt::WebPort, QString::number(monitor::DefaultPort));
    const auto port = ParsePort(setting);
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
        ::shutdown(connection->fd.get(), SHUT_RDWR);
    for (const auto& [id, connection] : connections_)
        connection->thread.join();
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
    std::string peer = PeerAddress(fd);
    if (ConnectionCount() >= limits_.MaxConnections ||
        ConnectionsFrom(peer) >= limits_.MaxConnectionsPerAddress)
        return; // closed at once
    // The connection's thread reads and writes in blocking mode; replies go out at once.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A client that stops reading its answer holds the thread no longer than a request.
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(limits_.RequestTimeout);
    timeval sendTimeout{static_cast<time_t>(timeout.count() / 1000000),
                        static_cast<suseconds_t>(timeout.count() % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);

    const std::uint64_t id = nextId_++;
    Connection& connection =
        *connections_.emplace(id, std::make_unique<Connection>()).first->second;
    connection.fd = std::move(socket);
    connection.peer = std::move(peer);
    try {
        connection.thread = std::thread([this, id, &connection] { Serve(id, connection); });
    } catch (const std::system_error& error) {
        // No thread to serve it: closed like a connection beyond the cap.
        Log(QStringLiteral("Monitor: a connection is refused: %1")
                .arg(QString::fromLocal8Bit(error.what()).toHtmlEscaped()),
            1);
        connections_.erase(id);
    }
}

int MonitorServer::ConnectionsFrom(const std::string& peer) const {
    return static_cast<int>(
        std::count_if(connections_.begin(), connections_.end(), [&](const auto& entry) {
            return entry.second->peer == peer && !entry.second->ended;
        }));
}

void MonitorServer::Serve(std::uint64_t id, Connection& connection) {
    const int fd = connection.fd.get();
    try {
        MonitorConnection(fd, *this, connection.peer, limits_.RequestTimeout).Serve();
    } catch (const std::exception& error) {
        Log(QStringLiteral("Monitor: a connection ended: %1")
                .arg(QString::fromLocal8Bit(error.what()).toHtmlEscaped()),
            1);
    }
    // The peer learns of the end at once; the descriptor is closed when collected.
    ::shutdown(fd, SHUT_RDWR);
    connection.ended = true;
    QMetaObject::invokeMethod(
        this, [this, id] { Collect(id); }, Qt::QueuedConnection);
}

void MonitorServer::Collect(std::uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return; // already ended by StopMonitor
    found->second->thread.join();
    connections_.erase(found);
}

std::string MonitorServer::Password() const {
    return options_.WebPassword().toStdString();
}

std::optional<QStringList> MonitorServer::Report(int command, const QString& imageBase) {
    auto job = std::make_shared<ReportJob>();
    job->command = command;
    job->imageBase = imageBase;
    QMetaObject::invokeMethod(
        this, [this, job] { Build(*job); }, Qt::QueuedConnection);

    std::unique_lock lock(jobsLock_);
    jobsChanged_.wait(lock, [&] { return job->done || stopping_; });
    if (!job->done || job->failed) {
        job->abandoned = true;
        return std::nullopt;
    }
    return std::move(job->lines);
}

bool MonitorServer::WrongPassword(const std::string& peer) {
    const PasswordThrottle::Verdict verdict = throttle_.Failed(peer);
    if (verdict.BurstBegins) {
        const QString text =
            QStringLiteral("Monitor: wrong passwords from %1. Further answers to it are delayed.")
                .arg(QString::fromStdString(peer).toHtmlEscaped());
        Log(text, 1);
    }
    std::unique_lock lock(jobsLock_);
    return !jobsChanged_.wait_for(lock, verdict.Delay, [this] { return stopping_; });
}

void MonitorServer::RightPassword(const std::string& peer) {
    throttle_.Succeeded(peer);
}

void MonitorServer::Build(ReportJob& job) {
    {
        const std::lock_guard lock(jobsLock_);
        if (job.abandoned)
            return;
    }
    QStringList lines;
    bool failed = false;
    try {
        lines = BuildReport(job.command, tasks_, runs_, job.imageBase);
    } catch (const std::exception& error) {
        Log(QStringLiteral("Monitor: a report failed: %1")
                .arg(QString::fromLocal8Bit(error.what()).toHtmlEscaped()),
            2);
        failed = true;
    }
    {
        const std::lock_guard lock(jobsLock_);
        job.lines = std::move(lines);
        job.failed = failed;
        job.done = true;
    }
    jobsChanged_.notify_all();
}

void MonitorServer::Log(const QString& message, int level) {
    // The log is written on the main thread only.
    QMetaObject::invokeMethod(
        this,
        [this, message, level] {
            const bool written = WriteLog(message, true, level);
            emit LogEntryWritten(message, level);
            if (!written)
                emit LogEntryWritten(LogNotWritten(), LogError);
        },
        Qt::QueuedConnection);
}

} // namespace vst
