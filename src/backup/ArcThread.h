#pragma once

#include "ChainPlan.h"
#include "ChangeScan.h"
#include "CollectionTrim.h"
#include "OffsiteTarget.h"
#include "PluginWorker.h"
#include "RunCounters.h"
#include "ZipArchiver.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vst {

class OptionsList;
class RunAlerts;
class RunHost;
class RunRegistry;
class TPluginsList;
class TTask;
struct TSheldueLine;

// What every run of the program shares: the settings, the plug-ins, the windows, the
// registry of runs (required) and the alerts of runs that did not go cleanly.
struct RunEnvironment {
    const OptionsList* Options = nullptr;
    const TPluginsList* Plugins = nullptr;
    RunHost* Host = nullptr;
    RunRegistry* Runs = nullptr;
    RunAlerts* Alerts = nullptr;
    // Called on the worker's thread with the new archive's file once it is written, before
    // it is verified and replaces the previous one (tests damage it here).
    std::function<void(const QString& file)> ArchiveWritten;
    // Called on the worker's thread as the run enters each phase, once the phase shows
    // (tests hold the run there).
    std::function<void(RunPhase phase)> PhaseEntered;
};

// Why a run is asked to stop: the program ends (the run ends without a word), or the
// user stopped it (the log says so).
enum class StopCause { ProgramEnds, User };

// The worker of one backup run. It frees itself when it ends. Everything that touches
// the log, the task file, the windows or the collection trim runs on the main thread
// through synchronised calls.
class TArcThread : public QThread, public PluginWorker {
    Q_OBJECT
public:
    // Deleted on the main thread once the thread has ended (deleteLater).
    ~TArcThread() override;

    // Read by the main thread's progress display; guarded.
    QString CurrentFile() const;
    double Progress() const;
    QString ArchiveFileName() const;
    RunCounters Counters() const;

    TTask& Task() const { return task_; }
    bool Regular() const { return regular_; }

    // Ends the run at the next safe point: the archive being written is dropped and the
    // previous archive of the same name stays, and nothing half-written is left.
    void RequestStop(StopCause cause = StopCause::ProgramEnds);

    static constexpr int MaxRetries = 3;

    // PluginWorker, on the worker's thread.
    void ShowStep(const QString& text) override;
    void WriteLogLine(const QString& text, int level) override;
    int FailedFileCount() const override { return errorCount_; }

signals:
    void RunFinished(const QString& result);

protected:
    void run() override;

private:
    friend TArcThread* StartRun(TSheldueLine* line, TTask& task, bool regular,
                                const RunEnvironment& environment);
    TArcThread(TTask& task, bool regular, const RunEnvironment& environment);

    void Execute();
    void RefuseStart(const QString& logText, int logLevel);
    void ExecuteLocked();
    // The log line of a run that must not pack anything: the task file is gone, the
    // password cannot be read, the task breaks the task rules or its archive name belongs
    // to another task's collection.
    std::optional<QString> Refusal(bool taskFileThere) const;
    void RemoveLeftovers();
    void DoBackup();
    void ConfigureArchiver(const QString& finalName);
    // With Mode 1 or 2: finds what the run builds on, or says why it is a full backup.
    void PlanChainRun(const QString& finalName);
    void ReportFullCause(const ChainPlan& plan);
    // The catalog as the last entry, once the files are in.
    void AddCatalog();
    const RcloneRemotes& KnownRemotes();
    QString ReserveArchiveName(const QString& regularName);
    void SendCopies(const QString& archive);
    // One offsite "Send to" entry: upload, check, then the offsite size limit.
    void SendOffsite(const SendToKind& kind, const QString& archive);
    void ShowOffsiteProgress(const QString& target, int percent);
    // The progress display names the phase from now on; its counters start afresh.
    void EnterPhase(RunPhase phase, std::uint64_t bytesTotal = 0, std::uint64_t filesTotal = 0,
                    const QString& target = {});
    void CountBytesDone(std::uint64_t done);
    // A file the scan took: the totals of the packing to come.
    void CountFound(const std::string& path);
    // With the task's Verify on, a new archive that fails its test ends the run.
    void VerifyNewArchive(const QString& file);
    void PublishArchive(const QString& finalName, bool holdsFile);
    void FinishRun(bool blockFailed);
    // The alerts, then RunFinished.
    void EndRun(const QString& result);
    // The registry lets go of the task: it is no longer busy.
    void ReleaseTask();

    void ReportStatus(const QString& logText = {}, int logLevel = 0);
    // Runs a write into the task file on the main thread; a failure is logged.
    void WriteStatus(const std::function<void()>& write);
    void Trim(const QString& folder, const QString& keep);
    void ReportTrimmed(const QString& file, TrimReason reason);
    TrimRules RunTrimRules() const;
    void ThrowIfStopped() const;
    // FillSysVars, then the plug-ins of the stage class with this worker.
    void RunStagePlugins(int stageClass);

    void OnFileProgress(const std::string& fileName, double percent, TZipProgressPhase phase,
                        bool& cancel);
    void OnOverallProgress(double progress, TZipProgressPhase phase, bool& cancel);
    void OnFileFailure(const std::string& fileName, int nativeError, int errorCode,
                       const std::string& message, TZipAction& action);
    void OnSelectionProblem(ZipSelectionProblem problem, const QString& path, int error);
    TZipAction DecideFailure(const std::string& fileName, const QString& message);

    TTask& task_;
    const bool regular_;
    const RunEnvironment environment_;
    TZipArchiver archiver_;

    std::optional<RcloneRemotes> remotes_;
    // The catalog being made, for a task with Mode 1 or 2.
    std::optional<ChangeScan> changes_;
    // A reserve backup written beside an archive of its name: outside the collection.
    bool besideCollection_ = false;
    int errorCount_ = 0;
    int sendToFailures_ = 0;
    std::map<std::string, int> retries_;
    bool aborted_ = false;
    bool logFailureShown_ = false; // main thread
    int worstLogLevel_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stoppedByUser_{false};
    // The file being packed and the bytes of the files packed before it (worker thread).
    std::uint64_t currentFileSize_ = 0;
    std::uint64_t bytesPacked_ = 0;

    QString rowStatus_;
    QString rowDetail_;

    mutable QMutex progressLock_;
    QString currentFile_;
    double progress_ = 0;
    QString archiveFileName_;
    RunCounters counters_;
    QElapsedTimer phaseClock_;
};

// Creates the worker of a run, registers it as holding the task (started by the line, or
// by hand when line is null), sets its priority and starts it. Called on the main thread.
TArcThread* StartRun(TSheldueLine* line, TTask& task, bool regular,
                     const RunEnvironment& environment);

// The lock a run of the task holds in every process; whatever else changes the task's
// archives takes it too.
QString RunLockFile(const QString& taskName);

} // namespace vst
