#pragma once

#include <QObject>

namespace vst {

class TaskScheduler;

// Hands logind's PrepareForSleep signal (system bus) to the scheduler, so that times
// missed while the machine slept are noticed even when the clock jump is small. Without a
// system bus or logind nothing is heard, and the clock jump alone tells.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(TaskScheduler& scheduler, QObject* parent = nullptr);
    // Starts listening; false when there is no system bus to listen on.
    bool Start();

private Q_SLOTS:
    void OnPrepareForSleep(bool starting);

private:
    TaskScheduler& scheduler_;
};

} // namespace vst
