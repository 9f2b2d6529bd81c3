#pragma once

#include "ArchiveOperationHost.h"
#include "RestoreLayout.h"
#include "RestorePoint.h"
#include "ZipArchiver.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vst {

class TTask;

// The archive-operation worker: restore in place, restore to a folder, test, repair.
// At most one runs at a time; it reports every result as a line through the UI port,
// asks its questions there on the main thread while it waits, and frees itself at the end.
class TExtThread : public QThread, public ArchiveOperations {
    Q_OBJECT
public:
    // How many of the files changed since the backup the question names.
    static constexpr std::size_t kNewerFilesShown = 5;

    // Starts the worker at once; the caller keeps the pointer as its worker reference
    // until ArchiveOperationEnded. threads: the engine's reading threads, 0 one per core.
    // A restore to a folder without a target asks for the folder and keeps full paths.
    // A restore writes the state of the archive's run; chosen: only these paths of it
    // (a folder with everything below it), none for all.
    static TExtThread* Start(TTask& task, Operation operation, const QStringList& archives,
                             unsigned threads, ArchiveOperationHost& host,
                             const std::optional<RestoreTarget>& target = std::nullopt,
                             const std::vector<std::string>& chosen = {});

    // Read by the main thread's progress display; guarded.
    double Progress() const;
    QString OperationName() const;
    QString CurrentArchive() const;
    QString CurrentItem() const;
    TTask& Task() const { return task_; }

    // Ends the operation at the next entry: the entry being written is removed, a repair
    // leaves no target, and the report says the user stopped it.
    void RequestStop() { stopRequested_ = true; }

protected:
    void run() override;

private:
    TExtThread(TTask& task, Operation operation, const QStringList& archives, unsigned threads,
               ArchiveOperationHost& host, const std::optional<RestoreTarget>& target,
               const std::vector<std::string>& chosen);

    // A reserve backup may write an archive of the same name as the one to restore:
    // the archive is pinned first (a hard link, else a copy) and restored from there.
    void PinArchive();
    void WaitForReserveBackup();
    void RunOperation();
    void RestoreArchiveInPlace();
    void RestoreArchiveToFolder();
    // Both restores: the plan is made and every archive it needs checked before writing.
    void RestorePoint();
    std::optional<RestorePlan> PlanPoint();
    bool ReportedUnmatched(const RestorePlan& plan);
    void ExtractStep(const RestoreStep& step);
    void SetFolderTimes(const std::vector<CatalogFile>& folders) const;
    // Where an entry is written: below the chosen folder, or back where it came from.
    QString Destination(const std::string& storedName) const;
    void TestArchives();
    void RepairArchive();
    bool PasswordOpensFirstEntry();
    bool DecideNewerFiles(const RestorePlan& plan);
    void StartArchive(int index);
    void ReportResult(const QString& result);
    // After a stop: the archive's lines say so; true when the operation was stopped.
    bool ReportedAsStopped();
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
    std::optional<RestoreTarget> target_;
    // Set for a restore relative to the task's includes, read when it was started.
    std::optional<RelativeRestorePaths> relative_;
    const std::vector<std::string> chosen_;
    // Files on disk newer than their copies that the user keeps.
    std::set<std::string> kept_;
    std::string enteredPassword_;
    QString pinned_;
    std::atomic<bool> stopRequested_{false};

    mutable QMutex lock_;
    int archiveIndex_ = 0;
    // Kept as the engine gives it: a run calls for every entry several times, the window
    // asks a few times a second.
    std::string currentItem_;
    double progress_ = 0;
};

} // namespace vst
