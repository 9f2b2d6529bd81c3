#include "SingleInstance.h"

#include "Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vst {
namespace {

const QByteArray kShowRequest = "show\n";

// How long a later start keeps trying to reach an instance that holds the lock but may
// not listen yet.
constexpr int kConnectTries = 50;
constexpr int kConnectPauseMs = 100;

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::ReadRequest);
}

SingleInstance::~SingleInstance() {
    // Closing the descriptor releases the lock; the file stays, so that a start at this
    // moment locks the same file rather than a new one.
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleInstance::LockFileName() {
    return DataFolder() + QStringLiteral("/.vst-instance.lock");
}

bool SingleInstance::BecomeTheInstance() {
    const QByteArray name = QFile::encodeName(LockFileName());
    lockFd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int locked = -1;
    if (lockFd_ >= 0)
        while ((locked = ::flock(lockFd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
    if (locked == 0)
        return true;
    if (errno != EWOULDBLOCK) {
        std::fprintf(
            stderr,
            "vst: cannot lock %s: %s; only a running instance that answers keeps this start out\n",
            name.constData(), std::strerror(errno));
        return !SignalRunningInstance();
    }
    // The holder may not listen yet: it is starting, so keep trying for a while.
    for (int attempt = 0; attempt < kConnectTries && !SignalRunningInstance(); ++attempt)
        QThread::msleep(kConnectPauseMs);
    return false;
}

QString SingleInstance::SocketName() {
    const QByteArray folder = QDir(DataFolder()).canonicalPath().toUtf8();
    const QByteArray hash =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("vestary-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::SignalRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(SocketName());
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kShowRequest);
    socket.waitForBytesWritten(1000);
    // Wait until the running instance has read the request and closed the line.
    socket.waitForDisconnected(2000);
    return true;
}

bool SingleInstance::Listen() {
    // Only this user may talk to the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(SocketName()))
        return true;
    // A socket left by a crashed instance: nobody answered on it, so it can go.
    QLocalServer::removeServer(SocketName());
    return server_.listen(SocketName());
}

void SingleInstance::ReadRequest() {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        connect(client, &QLocalSocket::readyRead, client, [this, client] {
            if (client->readAll().startsWith(kShowRequest.trimmed()))
                emit ShowRequested();
            client->disconnectFromServer();
        });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    }
}

} // namespace vst
