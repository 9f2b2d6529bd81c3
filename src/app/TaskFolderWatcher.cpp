/*
 * Turns change notifications for the task folder and its files into a reload of the task list, and
 * only when the settings on disk really differ. Each notification restarts one single-shot timer;
 * when it runs out, TryReload checks that nothing runs or is being edited, reads the folder into a
 * list of its own and compares that with the loaded tasks. Nothing is heard before Start, and
 * after Stop the empty directory list tells TryReload to do nothing.
 */
#include "TaskFolderWatcher.h"

#include "AppCore.h"
#include "HtmlLog.h"
#include "Paths.h"

#include <QDir>

#include <map>

namespace vst {
namespace {

// What a task file says, without what runs write (last run, result) and the dialog page.
QString storedSettings(const TTask& task) {
    QStringList parts = {task.ArcName, task.TargetPath, task.TemporaryPath, task.Password};
    for (const long long number :
         {static_cast<long long>(task.DTFormat), static_cast<long long>(task.MaxSize),
          static_cast<long long>(task.CompressionLevel), static_cast<long long>(task.Mode),
          static_cast<long long>(task.IsWarning), static_cast<long long>(task.NotSubDir),
          static_cast<long long>(task.MinWarning), static_cast<long long>(task.Encryption)})
        parts << QString::number(number);
    // The size goes in front of each list so that an entry moved between neighbours shows: Include
    // {a}, Exclude {} gives 1, a, 0, but Include {}, Exclude {a} gives 0, 1, a.
    for (const QStringList* list : {&task.TextWarning, &task.Include, &task.Exclude, &task.CopyTo})
        parts << QString::number(list->size()) << *list;
    for (const auto& line : task.Schedule)
        parts << line->ToText();
    for (int i = 0; i < task.Vars.Count(); ++i)
        if (!task.Vars.At(i)->isSystem)
            parts << task.Vars.NameAt(i) + QLatin1Char('=') + task.Vars.ValueAt(i);
    return parts.join(QChar(0));
}

// Keyed and sorted by name, so two lists with the same tasks in another order compare equal.
std::map<QString, QString> settingsByName(const TTasksList& tasks) {
    std::map<QString, QString> settings;
    for (const auto& task : tasks)
        settings[task->TaskName] = storedSettings(*task);
    return settings;
}

} // namespace

TaskFolderWatcher::TaskFolderWatcher(AppCore& core, QObject* parent)
    : QObject(parent), core_(core) {
    settle_.setSingleShot(true);
    settle_.setInterval(500);
    connect(&settle_, &QTimer::timeout, this, &TaskFolderWatcher::TryReload);
    // Starting a running timer begins its wait anew, so a burst is acted on after its last
    // notification.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
}

void TaskFolderWatcher::Start() {
    watcher_.addPath(TasksFolder());
    WatchFiles();
}

void TaskFolderWatcher::Stop() {
    settle_.stop();
    // removePaths warns when it is given an empty list.
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
}

// Files edited in place change no folder entry, so each task file is watched as well.
void TaskFolderWatcher::WatchFiles() {
    // A file that was replaced or renamed drops out of the watcher, so the list is built again
    // from the folder.
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    QStringList files;
    const QDir folder(TasksFolder());
    for (const QString& name : folder.entryList({QStringLiteral("*.ini")}, QDir::Files))
        files << folder.filePath(name);
    if (!files.isEmpty())
        watcher_.addPaths(files);
}

bool TaskFolderWatcher::MayReload() const {
    if (core_.IsBusy())
        return false;
    for (const auto& task : core_.Tasks())
        if (task->Editing)
            return false;
    return true;
}

void TaskFolderWatcher::TryReload() {
    if (watcher_.directories().isEmpty())
        return; // stopped
    if (!MayReload()) {
        settle_.start(1000); // again once the run or the edit is over
        return;
    }
    // Watched before reading: a file changed while LoadAll runs still brings a new notification.
    WatchFiles();
    TTasksList onDisk;
    onDisk.LoadAll();
    if (settingsByName(onDisk) == settingsByName(core_.Tasks()))
        return;
    core_.ReloadTasks();
    const QString message = QStringLiteral("Task files in \"%1\" changed: %2 tasks loaded.")
                                .arg(TasksFolder().toHtmlEscaped())
                                .arg(core_.Tasks().Count());
    core_.Log(message, LogInformation);
    emit TasksReloaded();
}

} // namespace vst
