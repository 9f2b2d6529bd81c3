#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vst {

// One running program per user and data folder. An exclusive lock on a file in the data
// folder decides which start is the instance, so starts at the same moment cannot both
// win; a local socket only carries a later start's request to show the window.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is the program's one instance on its data folder, holding
    // the lock until it ends. False when another holds it: that one has been asked to
    // show itself.
    bool BecomeTheInstance();
    // Starts listening; false when the socket cannot be made.
    bool Listen();

    static QString SocketName();
    static QString LockFileName(); // in the data folder

signals:
    void ShowRequested();

private:
    void ReadRequest();
    // True when a running instance took the request to show itself.
    bool SignalRunningInstance();

    QLocalServer server_;
    int lockFd_ = -1;
};

} // namespace vst
