#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vst {

// One running program per user and data folder. The first start listens on a local
// socket; a later start sends "show" to it and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // True when another instance answered and was asked to show itself.
    bool SignalRunningInstance();
    // Starts listening; false when the socket cannot be made.
    bool Listen();

    static QString SocketName();

signals:
    void ShowRequested();

private:
    void ReadRequest();

    QLocalServer server_;
};

} // namespace vst
