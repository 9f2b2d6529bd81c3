#pragma once

#include "RunState.h"

#include <QPointer>
#include <QString>

#include <map>

#include <vector>

namespace vst {

class TArcThread;
class TTask;
struct TSheldueLine;

// The backup runs of the program, apart from the task records: which task a worker
// holds, and which workers have not yet ended. A worker holds its task from StartRun
// until its last step releases it, and still writes its closing lines after that; a
// destroyed worker holds nothing. Main thread only.
class RunRegistry : public RunState {
public:
    bool IsBusy(const TTask& task) const override;
    // A worker holds some task.
    bool AnyBusy() const;
    // The worker holding the task: the hand-started one, else one a schedule line started.
    TArcThread* Worker(const TTask& task) const;

    // The archive the task's last released run wrote; empty when it named none.
    QString LastArchive(const TTask& task) const;
    // The task leaves the list: a later task at the same address must not inherit its
    // last archive.
    void Forget(const TTask& task) { lastArchives_.erase(&task); }
    // Every worker not yet ended stops at its next safe point.
    void RequestStopAll() const;
    // The workers holding the task stop at their next safe point, as the user asked.
    void RequestStopByUser(const TTask& task) const;
    // Some worker's thread has not finished yet.
    bool AnyRunning() const;
    // Waits for every worker's thread and forgets the workers.
    void WaitAll();

    // By StartRun and by the worker's last step.
    void Register(TArcThread& worker, const TTask& task, const TSheldueLine* line);
    void Release(const TArcThread& worker);

private:
    struct Entry {
        QPointer<TArcThread> Worker;
        const TTask* Task = nullptr; // null once released
        bool Scheduled = false;
    };
    const Entry* Holder(const TTask& task, bool scheduled) const;

    std::vector<Entry> entries_;
    std::map<const TTask*, QString> lastArchives_;
};

} // namespace vst
