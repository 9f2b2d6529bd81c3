/*
 * Runs "rclone serve" on a loopback port and points RCLONE_CONFIG of the whole process at a
 * configuration whose remotes lead there. The constructor picks a port, launches the server and
 * only then writes the configuration, since that contains the port. Kill and Start replace the
 * process but keep port and configuration. The destructor puts the old variable back, so servers
 * with overlapping lives must be destroyed in reverse order of creation.
 */
#include "RcloneServer.h"

#include "FreePort.h"
#include "Process.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <fstream>
#include <stdexcept>

namespace vst::test {
namespace {

bool accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(500);
}

// rclone expects passwords in its configuration in obscured form, not as plain text. Only the
// first line of the output is the value; the line break must not get into the file.
std::string obscure(const std::string& password) {
    const ProcessResult result = runProcess("rclone", {"obscure", password});
    if (result.exitCode != 0)
        throw std::runtime_error("rclone obscure failed: " + result.output);
    return result.output.substr(0, result.output.find('\n'));
}

} // namespace

bool RcloneInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty();
}

RcloneServer::RcloneServer(Kind kind) : kind_(kind), root_(dir_.mkdir("served")) {
    savedConfig_ = qgetenv("RCLONE_CONFIG");
    // Another program's bound port can win the race: then a new port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeTcpPort();
        if (Launch()) {
            WriteConfig();
            return;
        }
    }
    throw std::runtime_error("rclone serve did not start");
}

RcloneServer::~RcloneServer() {
    Kill();
    // A null array means that the variable was not set at all, an empty one that it was set to
    // nothing; each state is restored as it was.
    if (savedConfig_.isNull())
        qunsetenv("RCLONE_CONFIG");
    else
        qputenv("RCLONE_CONFIG", savedConfig_);
}

bool RcloneServer::Launch() {
    server_ = std::make_unique<QProcess>();
    server_->setStandardOutputFile(QProcess::nullDevice());
    server_->setStandardErrorFile(QProcess::nullDevice());
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port_);
    server_->start(QStringLiteral("rclone"),
                   {QStringLiteral("serve"),
                    kind_ == Kind::Webdav ? QStringLiteral("webdav") : QStringLiteral("sftp"),
                    QStringLiteral("--addr"), address, QStringLiteral("--user"),
                    QStringLiteral("u"), QStringLiteral("--pass"), QStringLiteral("p"),
                    QString::fromStdString(root_.string())});
    // Generous: a loaded machine may take long over the first start (sftp makes its host key).
    if (!server_->waitForStarted(60000))
        return false;
    // A started process does not listen yet, so the port is polled until it accepts a connection.
    const QDeadlineTimer deadline(180000);
    while (!deadline.hasExpired()) {
        if (server_->state() == QProcess::NotRunning)
            return false;
        if (accepts(port_))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Does nothing when no server is held, so the destructor may follow a test's own Kill. Waiting for
// the end lets the system release the process and its port before a new start.
void RcloneServer::Kill() {
    if (!server_)
        return;
    server_->kill();
    server_->waitForFinished(10000);
    server_.reset();
}

// Keeps port_, because the configuration is not written again. The pauses between the 20 attempts
// add up to five seconds.
void RcloneServer::Start() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Launch())
            return;
        QThread::msleep(250); // the old socket may linger a moment
    }
    throw std::runtime_error("rclone serve did not start again");
}

void RcloneServer::WriteConfig() const {
    const auto config = dir_ / "rclone.conf";
    std::ofstream out(config);
    // Both remotes reach the same server as the same user and differ only in the password.
    for (const auto& [name, password] :
         {std::pair{"offsite", std::string("p")}, std::pair{"wrongpass", std::string("nope")}}) {
        out << "[" << name << "]\n";
        if (kind_ == Kind::Webdav)
            out << "type = webdav\nurl = http://127.0.0.1:" << port_ << "\nvendor = other\n";
        else
            out << "type = sftp\nhost = 127.0.0.1\nport = " << port_ << "\n";
        out << "user = u\npass = " << obscure(password) << "\n\n";
    }
    out.close();
    // Set last, after the file is closed, so an rclone started from now on reads it whole.
    qputenv("RCLONE_CONFIG", QByteArray::fromStdString(config.string()));
}

CatResult RcloneCat(const std::string& object) {
    QProcess cat;
    cat.setStandardErrorFile(QProcess::nullDevice());
    cat.start(QStringLiteral("rclone"), {QStringLiteral("cat"), QString::fromStdString(object)});
    // Waits without a limit. QProcess collects the output meanwhile, so the whole object is held
    // in memory.
    cat.waitForFinished(-1);
    return {cat.exitStatus() == QProcess::NormalExit && cat.exitCode() == 0,
            cat.readAllStandardOutput().toStdString()};
}

} // namespace vst::test
