#pragma once

#include "ZipArchiver.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <optional>
#include <string>

namespace vst {

class TExtThread;
class TTask;

// What the archive-operation worker needs from the program's windows, on the main thread.
class ArchiveOperationHost {
public:
    virtual ~ArchiveOperationHost() = default;
    // The worker's very last step: the program drops its reference to it.
    virtual void ArchiveOperationEnded(TExtThread& worker) = 0;
    // A repair wrote a new archive: the archive view refills itself.
    virtual void ArchiveListChanged(TTask& task) = 0;
    // A backup run of the task goes on (a reserve backup before a restore in place).
    virtual bool IsBackupRunning(const TTask& task) const = 0;
    // The archive the task's last backup run wrote; empty when unknown.
    virtual QString LastBackupArchive(const TTask&) const { return {}; }
};

// Routes the engine's failure prompt (a failure no handler takes, such as a repair that
// cannot write its target) to the installed UI port's Abort/Retry/Ignore question. The
// desktop program connects it with its windows; without it such a failure aborts.
void ConnectFailurePromptToUi();

// The archive-operation worker: restore in place, restore to a folder, test, repair.
// At most one runs at a time; it reports every result as a line through the UI port,
// asks its questions there on the main thread while it waits, and frees itself at the end.
class TExtThread : public QThread {
    Q_OBJECT
public:
    enum Operation { RestoreInPlace = 1, RestoreToFolder = 2, Test = 3, Repair = 4 };
    // How many of the files changed since the backup the question names.
    static constexpr std::size_t kNewerFilesShown = 5;

    // Starts the worker at once; the caller keeps the pointer as its worker reference
    // until ArchiveOperationEnded. threads: the engine's reading threads, 0 one per core.
    static TExtThread* Start(TTask& task, Operation operation, const QStringList& archives,
                             unsigned threads, ArchiveOperationHost& host);

    // Read by the main thread's progress display; guarded.
    double Progress() const;
    QString OperationName() const;
    QString CurrentArchive() const;
    QString CurrentItem() const;
    TTask& Task() const { return task_; }

protected:
    void run() override;

private:
    TExtThread(TTask& task, Operation operation, const QStringList& archives, unsigned threads,
               ArchiveOperationHost& host);

    // A reserve backup may write an archive of the same name as the one to restore:
    // the archive is pinned first (a hard link, else a copy) and restored from there.
    void PinArchive();
    void WaitForReserveBackup();
    void RunOperation();
    void RestoreArchiveInPlace();
    void RestoreArchiveToFolder();
    void TestArchives();
    void RepairArchive();
    bool PasswordOpensFirstEntry();
    bool DecideNewerFiles();
    void StartArchive(int index);
    void ReportResult(const QString& result);
    // A directory made by scanning: a warning for a restore, a failure for a test.
    bool ReportRecoveredDirectory(bool failure);
    void ReportLine(const QString& text, bool success);

    QString Ask(const std::function<std::optional<QString>()>& question);
    void OnPassword(const std::string& fileName, std::string& newPassword, bool& skipFile);
    void OnFailure(const std::string& fileName, const std::string& message, TZipAction& action);

    TTask& task_;
    const Operation operation_;
    const QStringList archives_;
    ArchiveOperationHost& host_;
    TZipArchiver archiver_;

    bool PasswordCancelled = false;
    int WrongPasswords = 0;
    int Errors = 0;
    QString TargetFolder;
    std::string enteredPassword_;
    QString pinned_;

    mutable QMutex lock_;
    int archiveIndex_ = 0;
    QString currentItem_;
    double progress_ = 0;
};

} // namespace vst
