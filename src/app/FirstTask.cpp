#include "FirstTask.h"

#include "Autorun.h"
#include "NewTaskDefaults.h"
#include "Options.h"
#include "Paths.h"
#include "PrivateFolder.h"
#include "TaskRules.h"
#include "ZipDiskFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace vst {

QString FirstTaskName() {
    // A task may have come from vst-cli while the assistant was open: never write over it.
    const QString name = QStringLiteral("My backup");
    QString free = name;
    for (int number = 2; TaskNameTaken(free); ++number)
        free = name + QLatin1Char(' ') + QString::number(number);
    return free;
}

QString RemoteCopyTarget(const QString& remote, const QString& title) {
    return remote + QStringLiteral(":Vestary/") + title;
}

std::unique_ptr<TTask> MakeFirstTask(const FirstTaskChoices& choices) {
    auto task = std::make_unique<TTask>(FirstTaskName());
    task->ArcName = DefaultTitle(task->TaskName);
    task->DTFormat = kPerRunDateFormat;
    // A warning before each run would only ask the user to wait for a backup they set up.
    task->IsWarning = false;
    task->TargetPath = choices.Folder;
    task->MaxSize = choices.MaxSizeMb;
    task->Keep = choices.Keep;
    task->Include.append(choices.Include);
    task->Exclude.append(choices.Exclude);
    if (!choices.Remote.isEmpty())
        task->CopyTo.append(RemoteCopyTarget(choices.Remote, task->ArcName));
    TSheldueLine line;
    line.Time = choices.Schedule == FirstTaskChoices::When::Daily ? choices.Time : QTime(0, 0);
    task->AddScheduleLine(line);
    return task;
}

namespace {

// Drives the desktop mounts for the user, where a backup drive shows up when plugged in.
bool isUserDrive(const QStorageInfo& volume) {
    const QString root = volume.rootPath();
    const bool mountedForUser = root.startsWith(QStringLiteral("/media/")) ||
                                root.startsWith(QStringLiteral("/run/media/")) ||
                                root.startsWith(QStringLiteral("/mnt/"));
    return volume.isValid() && volume.isReady() && !volume.isReadOnly() &&
           (mountedForUser || IsOnRemovableDrive(root.toStdString())) &&
           QFileInfo(root).isWritable();
}

} // namespace

QList<BackupPlace> BackupPlaces(const QString& title) {
    QList<BackupPlace> places{
        {QStringLiteral("On this computer"), QDir::cleanPath(ProposedBackupFolder(title))}};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!isUserDrive(volume))
            continue;
        const QString name =
            volume.displayName().isEmpty() ? volume.rootPath() : volume.displayName();
        places.append({QStringLiteral("On the drive \"%1\"").arg(name),
                       QDir(volume.rootPath()).filePath(QStringLiteral("Vestary/") + title)});
    }
    return places;
}

std::optional<QString> PrepareFirstTaskFolder(const QString& folder) {
    // A drive's Vestary folder is the program's own, so it may be made with the task's.
    const QString parent = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    if (QFileInfo(parent).fileName() == QLatin1String("Vestary") && !QFileInfo(parent).exists() &&
        QFileInfo(QFileInfo(parent).absolutePath()).isDir())
        MakePrivateFolder(parent);
    return PrepareBackupFolder(folder);
}

void EnableRunAtLogin(OptionsList& options) {
    ToggleRunOnStartup(true);
    options.Set(opt::CatchUp, QStringLiteral("1"));
    options.Save(SettingsFile());
}

} // namespace vst
