#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vst {

class TTask;

// The rules a task must meet wherever it is made or changed (the properties dialog,
// vst-cli task add) and before it runs. Each answers with the text the user is shown,
// or nullopt when the value is fine.

// Longest task name and title, in bytes of UTF-8: the task file's temporary name and the
// archive's partial name must still fit the file system's 255 bytes.
constexpr int kMaxTaskNameBytes = 200;

// A task name, already trimmed: not empty, none of / \ * ? | : " < >, not "." or "..",
// no control character (newline, tab), not longer than kMaxTaskNameBytes.
std::optional<QString> TaskNameProblem(const QString& name);

// A title: the characters of the name rule (so no archive name leaves its folder), no
// control character, not longer than kMaxTaskNameBytes. An empty title is allowed.
std::optional<QString> TaskTitleProblem(const QString& title);

// A task file Tasks/<name>.ini exists, letter case ignored.
bool TaskNameTaken(const QString& name);

// Another task's archives (its title and date format, in its backup directory or one of
// its "Send to" folders) could have a name this task's archives have in one of its own
// folders, so that each run would replace or trim the other's, or build on the other's
// chain. ownName is the task file to pass over (the task being edited or run; empty for
// a new task). The answer names the other task.
std::optional<QString> ArchiveNameClash(const QString& ownName, const QString& title, int dtFormat,
                                        const QString& backupFolder,
                                        const QStringList& sendTo = {});

// The folder the program proposes itself: DataFolder()/Archives/<one name>.
bool IsProposedBackupFolder(const QString& folder);

// Makes the backup directory ready: an existing writable folder is fine; a proposed one
// is made with its missing parents; any other is made only when its parent exists. The
// answer says why the folder cannot be used (empty, more than one missing level, cannot
// be made, not writable).
std::optional<QString> PrepareBackupFolder(const QString& folder);

// The date format of archive names the task's Mode needs: every run of an incremental or
// differential task (Mode 1 or 2) writes a name of its own, so the format shows at least
// minutes (DTFormat 6 or above).
std::optional<QString> ChainNamingProblem(int mode, int dtFormat);

// Why a task cannot run at all: no include entry, no backup directory, or a title the
// rules refuse (one that would put the archive outside its folder).
std::optional<QString> RunProblem(const TTask& task);

} // namespace vst
