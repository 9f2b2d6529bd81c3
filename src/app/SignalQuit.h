#pragma once

#include <QObject>

class QSocketNotifier;

namespace vst {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so the program ends
// through its normal shutdown.
class SignalQuit : public QObject {
    Q_OBJECT
public:
    explicit SignalQuit(QObject* parent = nullptr);

signals:
    void QuitRequested();

private:
    QSocketNotifier* notifier_;
};

} // namespace vst
