#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace vst {

class AppCore;

// Loads the task list again when task files in Tasks/ are added, changed or removed from
// outside (vst-cli task add, an editor), once no run and no task edit is going on.
// Files that still say what the loaded tasks hold (the program's own writes, a run's
// last-run fields) cause no reload.
class TaskFolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit TaskFolderWatcher(AppCore& core, QObject* parent = nullptr);

    void Start();
    void Stop();

signals:
    // The task list was reloaded: tasks whose file went are gone, the others were read anew.
    void TasksReloaded();

private:
    void WatchFiles();
    void TryReload();
    bool MayReload() const;

    AppCore& core_;
    QFileSystemWatcher watcher_;
    QTimer settle_; // changes come in bursts (temporary file, rename); act once they settle
};

} // namespace vst
