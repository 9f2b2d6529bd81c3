#include "SingleInstance.h"

#include "Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

#include <unistd.h>

namespace vst {
namespace {

const QByteArray showRequest = "show\n";

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::ReadRequest);
}

QString SingleInstance::SocketName() {
    const QByteArray folder = QDir(DataFolder()).canonicalPath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("vestary-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::SignalRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(SocketName());
    if (!socket.waitForConnected(1000)) return false;
    socket.write(showRequest);
    socket.waitForBytesWritten(1000);
    // Wait until the running instance has read the request and closed the line.
    socket.waitForDisconnected(2000);
    return true;
}

bool SingleInstance::Listen() {
    // Only this user may talk to the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(SocketName())) return true;
    // A socket left by a crashed instance: nobody answered on it, so it can go.
    QLocalServer::removeServer(SocketName());
    return server_.listen(SocketName());
}

void SingleInstance::ReadRequest() {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        connect(client, &QLocalSocket::readyRead, client, [this, client] {
            if (client->readAll().startsWith(showRequest.trimmed())) emit ShowRequested();
            client->disconnectFromServer();
        });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    }
}

} // namespace vst
