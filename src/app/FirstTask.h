#pragma once

#include "Task.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <memory>
#include <optional>

namespace vst {

// What the first-start assistant asked: what, where, when and how much to keep.
struct FirstTaskChoices {
    QStringList Include;
    QStringList Exclude;
    QString Folder; // the backup directory, on this machine
    QString Remote; // an rclone remote that gets a copy of every archive; empty for none
    enum class When { Daily, AtLogin } Schedule = When::Daily;
    QTime Time = QTime(20, 0);
    KeepRules Keep;
    std::uint32_t MaxSizeMb = 500;
};

// One archive per run: a per-minute date ("YYYY-MM-DD-HH-MM"), so no run replaces another.
constexpr int kPerRunDateFormat = 7;
// The name of the assistant's task, "My backup" or the first free "My backup N"; its title
// is made from it.
QString FirstTaskName();

// The task the choices describe, not yet stored. Logging in is a daily line at midnight:
// with missed runs caught up and the program started with the session, the first log-in
// of a day runs it.
std::unique_ptr<TTask> MakeFirstTask(const FirstTaskChoices& choices);

// Where "Send to" puts the copies on a remote: REMOTE:Vestary/<title>.
QString RemoteCopyTarget(const QString& remote, const QString& title);

// A place the assistant offers for the archives.
struct BackupPlace {
    QString Caption;
    QString Folder;
};
// The folder the program proposes, then a folder on each mounted removable drive that can
// be written to (<drive>/Vestary/<title>).
QList<BackupPlace> BackupPlaces(const QString& title);

// Makes the chosen folder (and, on a drive, its Vestary folder) and checks it can be written
// to; the answer says why not.
std::optional<QString> PrepareFirstTaskFolder(const QString& folder);

// Turns on what logging in needs: the program starts with the session, and missed times run.
void EnableRunAtLogin(class OptionsList& options);

} // namespace vst
