#include "ArcThread.h"

#include "ArchiveNaming.h"
#include "ArchiveVerify.h"
#include "AtomicFile.h"
#include "ChainLinks.h"
#include "Clock.h"
#include "CollectionTrim.h"
#include "Expand.h"
#include "FileCountSize.h"
#include "FileLock.h"
#include "HtmlLog.h"
#include "MainThread.h"
#include "OffsiteSend.h"
#include "Options.h"
#include "Paths.h"
#include "PluginStages.h"
#include "PluginsList.h"
#include "RunAlerts.h"
#include "RunHost.h"
#include "RunMessages.h"
#include "RunRegistry.h"
#include "ShellFiles.h"
#include "Task.h"
#include "TaskRules.h"
#include "ThreadHandOff.h"
#include "ThreadPriority.h"
#include "UiPort.h"
#include "WaitProcessing.h"
#include "ZipPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include <sys/stat.h>

namespace vst {
namespace {

const QString kResultErrors = QStringLiteral("Errors");
const QString kResultSuccess = QStringLiteral("Success");

// Ends the guarded block when the program asks the run to stop.
class RunStopped : public std::runtime_error {
public:
    RunStopped() : std::runtime_error("the run was stopped") {}
};

// Ends the guarded block before anything is packed; what() is the whole log line.
class RunRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string toStd(const QString& text) {
    return text.toStdString();
}

// The single include entry becomes base folder and mask: "/data/*.doc" gives
// "/data" and "*.doc", a folder "/data" gives "/data" and "*.*".
std::pair<QString, QString> splitSingleInclude(const QString& entry) {
    const qsizetype slash = entry.lastIndexOf(QLatin1Char('/'));
    const QString last = entry.mid(slash + 1);
    if (last.contains(QLatin1Char('.'))) {
        const QString folder = slash <= 0 ? QStringLiteral("/") : entry.left(slash);
        return {folder, last};
    }
    return {entry, QStringLiteral("*.*")};
}

std::vector<std::string> expandAll(const QStringList& entries) {
    std::vector<std::string> expanded;
    for (const QString& entry : entries)
        expanded.push_back(toStd(EnvExpand(entry)));
    return expanded;
}

// The names under which this task's runs write archives and copies until they are
// complete: ".name.partial" and a copy's ".name.XXXXXX" (a restore's ".pinned" link is
// not one of them).
QRegularExpression leftoverNames(const TTask& task) {
    QString stem = ArchiveMask(task.ArcName, task.DTFormat);
    stem.chop(4); // ".zip"
    QString pattern = QRegularExpression::escape(stem);
    pattern.replace(QStringLiteral("\\?"), QStringLiteral("."));
    // A reserve backup written beside an archive of its name leaves these too.
    pattern += QStringLiteral("( reserve backup( [0-9]+)?)?\\.zip");
    return QRegularExpression(
        QStringLiteral("^\\.%1\\.(partial|(?!pinned$)[A-Za-z0-9]{6})$").arg(pattern),
        QRegularExpression::CaseInsensitiveOption);
}

// The size of a regular file, without following a link; 0 for anything else.
std::uint64_t regularFileSize(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? std::uint64_t(info.st_size)
                                                                      : 0;
}

bool isFolderPath(const std::string& path) {
    return !path.empty() && path.back() == '/';
}

bool holdsAFile(const TZipDirArray& directory) {
    return std::any_of(directory.Items().begin(), directory.Items().end(),
                       [](const TDirItem& item) { return !item.IsFolder(); });
}

std::vector<FolderEntry> zipFiles(const QString& folder) {
    return ScanFolder(folder, QStringLiteral("*.zip"), false);
}

// Written under this name until it is complete; no collection mask matches it.
QString partialName(const QString& finalName) {
    const QFileInfo info(finalName);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".partial");
}

} // namespace

TArcThread::TArcThread(TTask& task, bool regular, const RunEnvironment& environment)
    : task_(task), regular_(regular), environment_(environment) {
    archiver_.Zip64Mode = zmAuto;
    archiver_.OnFileProgress = [this](TZipBaseArchiver&, const std::string& name, double percent,
                                      TZipProcessOperation, TZipProgressPhase phase, bool& cancel) {
        OnFileProgress(name, percent, phase, cancel);
    };
    archiver_.OnOverallProgress = [this](TZipBaseArchiver&, double progress, TZipProcessOperation,
                                         TZipProgressPhase phase, bool& cancel) {
        OnOverallProgress(progress, phase, cancel);
    };
    phaseClock_.start();
    archiver_.OnProcessFileFailure = [this](TZipBaseArchiver&, const std::string& name,
                                            TZipProcessOperation, int nativeError, int errorCode,
                                            const std::string& message, TZipAction& action) {
        OnFileFailure(name, nativeError, errorCode, message, action);
    };
}

TArcThread::~TArcThread() {
    HandOffReceived(this);
}

QString TArcThread::CurrentFile() const {
    QMutexLocker locker(&progressLock_);
    return currentFile_;
}

double TArcThread::Progress() const {
    QMutexLocker locker(&progressLock_);
    return progress_;
}

QString TArcThread::ArchiveFileName() const {
    QMutexLocker locker(&progressLock_);
    return archiveFileName_;
}

RunCounters TArcThread::Counters() const {
    QMutexLocker locker(&progressLock_);
    RunCounters counters = counters_;
    counters.PhaseMs = phaseClock_.elapsed();
    return counters;
}

void TArcThread::RequestStop(StopCause cause) {
    if (cause == StopCause::User)
        stoppedByUser_ = true;
    stopRequested_ = true;
}

void TArcThread::EnterPhase(RunPhase phase, std::uint64_t bytesTotal, std::uint64_t filesTotal,
                            const QString& target) {
    {
        QMutexLocker locker(&progressLock_);
        counters_ = RunCounters{phase, target, 0, bytesTotal, 0, filesTotal, 0};
        phaseClock_.restart();
        progress_ = 0;
    }
    if (environment_.PhaseEntered)
        environment_.PhaseEntered(phase);
}

void TArcThread::CountBytesDone(std::uint64_t done) {
    QMutexLocker locker(&progressLock_);
    counters_.BytesDone = done;
}

void TArcThread::CountFound(const std::string& path) {
    if (isFolderPath(path))
        return;
    const std::uint64_t size = regularFileSize(path);
    QMutexLocker locker(&progressLock_);
    ++counters_.FilesTotal;
    counters_.BytesTotal += size;
}

void TArcThread::run() {
    const ThreadPriority priority =
        regular_ ? ThreadPriorityFromIndex(environment_.Options->Priority()) : ThreadPriority::High;
    SetCurrentThreadPriority(priority);
    Execute();
    // Qt's end of the thread, its finished signal and the deletion it queues order the run
    // before the destructor, out of the sanitizer's sight.
    HandOffSent(this);
}

void TArcThread::Execute() {
    WaitProcessing(3500);
    // Another process (vst-cli run, or a second program on the same data) may be
    // running this task: then this run leaves the task alone.
    FileLock lock(RunLockFile(task_.TaskName));
    switch (lock.TryLock()) {
    case FileLock::State::Locked:
        ExecuteLocked();
        return;
    case FileLock::State::HeldElsewhere:
        RefuseStart(runlog::RunningElsewhere(task_.TaskName), 1);
        return;
    case FileLock::State::Failed:
        RefuseStart(runlog::RunFailed(task_.TaskName, lock.Problem()), 2);
        return;
    }
}

void TArcThread::RefuseStart(const QString& logText, int logLevel) {
    // The refused start counts for the scheduled time, or every tick would try again.
    RunOnMainThread([this] { task_.PDateTime = CurrentDateTime(); });
    ReportStatus(logText, logLevel);
    ReleaseTask();
    EndRun(kResultErrors);
}

void TArcThread::ExecuteLocked() {
    // Before the guarded block: a task file that cannot be written is logged, and the
    // backup still runs.
    bool taskFileThere = true;
    WriteStatus([&] { taskFileThere = task_.WriteRunStart(CurrentDateTime(), kResultErrors); });
    const std::optional<QString> refusal = Refusal(taskFileThere);
    if (!refusal)
        RemoveLeftovers();
    bool blockFailed = false;
    try {
        ThrowIfStopped();
        if (refusal)
            throw RunRefused(toStd(*refusal));
        if (regular_)
            RunStagePlugins(2);
        RunOnMainThread([this] { task_.StatusText = QStringLiteral("Running"); });
        DoBackup();
        ThrowIfStopped();
        if (regular_)
            RunStagePlugins(4);
        bool trimmed = true;
        RunOnMainThread(
            [&] { trimmed = TrimLog(LogFile(), environment_.Options->LogSizeLimit()); });
        if (!trimmed)
            ReportStatus(LogNotTrimmed(), 1);
    } catch (const RunRefused& refused) {
        blockFailed = true;
        ReportStatus(QString::fromStdString(refused.what()), 2);
    } catch (const std::exception& error) {
        blockFailed = true;
        // A stop leaves no failure line: the program is going away, or the user asked.
        if (!stopRequested_)
            ReportStatus(runlog::RunFailed(task_.TaskName, QString::fromStdString(error.what())),
                         2);
    }
    FinishRun(blockFailed);
}

std::optional<QString> TArcThread::Refusal(bool taskFileThere) const {
    const auto refused = [this](const QString& reason) {
        return runlog::RunFailed(task_.TaskName, reason);
    };
    if (!taskFileThere)
        return refused(QStringLiteral("the task file was removed"));
    if (task_.PasswordUnreadable())
        return runlog::PasswordUnreadable(task_.TaskName, task_.PasswordProblem);
    if (const auto problem = RunProblem(task_))
        return refused(*problem);
    if (const auto clash = ArchiveNameClash(task_.TaskName, task_.ArcName, task_.DTFormat,
                                            task_.TargetPath, task_.CopyTo))
        return refused(*clash);
    return std::nullopt;
}

void TArcThread::WriteStatus(const std::function<void()>& write) {
    QString problem;
    RunOnMainThread([&] {
        try {
            write();
        } catch (const std::exception& error) {
            problem = QString::fromStdString(error.what());
        }
    });
    if (!problem.isEmpty())
        ReportStatus(runlog::TaskFileNotWritten(task_.TaskName, problem), 2);
}

// Archives and "Send to" copies of this task that a killed run left half-written: no
// later run has their name when the name carries a date, and the size limit skips them.
void TArcThread::RemoveLeftovers() {
    const QRegularExpression leftover = leftoverNames(task_);
    QStringList folders{task_.TargetPath};
    for (const QString& entry : task_.CopyTo)
        folders.append(EnvExpand(entry));
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!leftover.match(name).hasMatch())
                continue;
            const QString path = dir.absoluteFilePath(name);
            if (QFile::remove(path))
                ReportStatus(runlog::LeftoverRemoved(task_.TaskName, path), 0);
        }
    }
}

void TArcThread::FinishRun(bool blockFailed) {
    QFile::remove(partialName(ArchiveFileName()));
    if (stoppedByUser_)
        ReportStatus(runlog::StoppedByUser(task_.TaskName), 1);
    const bool failed = blockFailed || stoppedByUser_ || errorCount_ > 0 || PluginErrorCount > 0 ||
                        sendToFailures_ > 0;
    const QString result = failed ? kResultErrors : kResultSuccess;
    bool resultWritten = true;
    WriteStatus([&] { resultWritten = task_.WriteRunResult(result); });
    if (!resultWritten)
        ReportStatus(runlog::TaskFileRemoved(task_.TaskName), 1);
    RunOnMainThread([this] {
        if (environment_.Host)
            environment_.Host->TaskListChanged();
    });
    if (PluginErrorCount > 0)
        ReportStatus(runlog::PluginErrors(PluginErrorCount), 1);
    ReleaseTask();
    rowStatus_.clear();
    TFileCountSize newest;
    rowDetail_ = FindNewest(task_.TargetPath, ArchiveMask(task_.ArcName, task_.DTFormat), newest);
    ReportStatus();
    RunOnMainThread([this] {
        if (environment_.Host)
            environment_.Host->ArchiveListChanged(task_);
    });
    EndRun(result);
}

void TArcThread::EndRun(const QString& result) {
    // A run stopped because the program ends was stopped by the user's own choice.
    if (environment_.Alerts && !stopRequested_) {
        QString problem;
        RunOnMainThread([&] {
            problem = environment_.Alerts->RunEnded(task_.TaskName, result, worstLogLevel_ > 0);
        });
        if (!problem.isEmpty())
            ReportStatus(problem, 1);
    }
    emit RunFinished(result);
}

void TArcThread::ReleaseTask() {
    RunOnMainThread([this] {
        environment_.Runs->Release(*this);
        task_.StatusText.clear();
    });
}

void TArcThread::ConfigureArchiver(const QString& finalName) {
    archiver_.FileName = toStd(partialName(finalName));
    archiver_.TempDir = toStd(task_.TemporaryPath);
    archiver_.SetCompressionMode(task_.CompressionLevel);
    archiver_.CompressionThreads = environment_.Options ? environment_.Options->Threads() : 0;
    archiver_.Password = toStd(task_.Password);
    archiver_.Encryption = task_.UsesAes() ? ZipEncryption::Aes256 : ZipEncryption::Traditional;
    archiver_.Options.Recurse = !task_.NotSubDir;
    archiver_.Options.StorePath = spFullPathWithDrive;
    archiver_.BaseDir = "/";

    std::vector<std::string> include = expandAll(task_.Include);
    if (include.size() == 1) {
        const auto [folder, mask] = splitSingleInclude(QString::fromStdString(include.front()));
        archiver_.BaseDir = toStd(folder);
        include = {toStd(mask)};
    }
    archiver_.FileMasks = include;
    archiver_.ExclusionMasks = expandAll(task_.Exclude);
    // The archive is written under a partial name, which the engine leaves out; the
    // previous archive of the same name must not be packed into the new one either.
    const std::string previous = toStd(finalName);
    // A stop ends the scan at the next file: the engine drops the update it began.
    archiver_.OnConfirmProcessFile = [this, previous](TZipBaseArchiver&, const std::string& path,
                                                      TZipProcessOperation, bool& confirm) {
        ThrowIfStopped();
        confirm = path != previous;
        if (confirm && changes_)
            confirm = changes_->Take(
                path, StoredNameOf(path, "/", archiver_.Options.StorePath, isFolderPath(path)));
        if (confirm)
            CountFound(path);
    };
    const QString singleEntry = include.size() == 1 && task_.Include.size() == 1
                                    ? EnvExpand(task_.Include.front())
                                    : QString();
    archiver_.OnSelectionProblem = [this, singleEntry](TZipBaseArchiver&,
                                                       ZipSelectionProblem problem,
                                                       const std::string& path, int error) {
        // With one include entry the engine knows only its mask; a folder it names is whole.
        const bool showEntry =
            problem == ZipSelectionProblem::NothingMatched && !singleEntry.isEmpty();
        OnSelectionProblem(problem, showEntry ? singleEntry : QString::fromStdString(path), error);
    };
}

// Counted as failures, so such a run never reads "No errors" nor ends "Success".
void TArcThread::OnSelectionProblem(ZipSelectionProblem problem, const QString& path, int error) {
    ++errorCount_;
    if (problem == ZipSelectionProblem::NothingMatched)
        ReportStatus(runlog::NothingMatched(task_.TaskName, path), 1);
    else
        ReportStatus(runlog::FolderUnreadable(task_.TaskName, path,
                                              QString::fromLocal8Bit(std::strerror(error))),
                     1);
}

void TArcThread::DoBackup() {
    rowStatus_ = QStringLiteral("Starting");
    ReportStatus(runlog::Started(task_.TaskName), 0);

    QString arcName = task_.ArcName + DateSuffix(task_.DTFormat) + QStringLiteral(".zip");
    if (!regular_)
        arcName = ReserveArchiveName(arcName);
    const QString finalName = QDir(task_.TargetPath).absoluteFilePath(arcName);
    if (besideCollection_)
        ReportStatus(runlog::ReserveBackupBeside(task_.TaskName, finalName), 0);
    {
        QMutexLocker locker(&progressLock_);
        archiveFileName_ = finalName;
    }
    task_.Vars.AddVar(QStringLiteral("Sys_arc_name"), arcName, true, true);
    task_.Vars.AddVar(QStringLiteral("Sys_full_arc_name"), finalName, true, true);
    task_.Vars.AddVar(QStringLiteral("Sys_full_log_name"), LogFile(), true, true);

    if (task_.Mode == int(BackupKind::Incremental) || task_.Mode == int(BackupKind::Differential))
        PlanChainRun(finalName);
    ConfigureArchiver(finalName);
    archiver_.Open(ZipOpenMode::Create);
    rowStatus_ = QStringLiteral("Running");
    ReportStatus();
    EnterPhase(RunPhase::Scanning);
    archiver_.AddMatching();
    archiver_.EnsureOpen();
    if (changes_)
        AddCatalog();
    // Closing empties the engine's directory: what the archive holds is asked before.
    const bool holdsFile = holdsAFile(archiver_.Directory());
    archiver_.Close();
    ThrowIfStopped();
    VerifyNewArchive(partialName(finalName));
    PublishArchive(finalName, holdsFile);

    rowStatus_ = QStringLiteral("Operation: backup. Result: success.");
    const QString done = errorCount_ > 0 ? runlog::DoneWithErrors(task_.TaskName, errorCount_)
                                         : runlog::DoneWithoutErrors(task_.TaskName);
    if (regular_ && task_.Keep.Any() && errorCount_ > 0)
        ReportStatus(runlog::KeepRulesNotApplied(task_.TaskName), 0);
    if (regular_)
        Trim(task_.TargetPath, finalName);
    ReportStatus(done, errorCount_ > 0 ? 1 : 0);
    SendCopies(finalName);
}

void TArcThread::PlanChainRun(const QString& finalName) {
    // A chain member is never replaced: a later one may hold its files alone.
    if (QFileInfo::exists(finalName))
        throw RunRefused(toStd(runlog::ArchiveNameTaken(task_.TaskName, finalName)));
    const std::int64_t now = CurrentDateTime().toSecsSinceEpoch();
    const ChainSettings settings{BackupKind(task_.Mode), task_.FullEvery, task_.ChainMax,
                                 task_.Verify};
    ChainPlan plan = PlanChain(task_.TargetPath, ArchiveMask(task_.ArcName, task_.DTFormat),
                               toStd(task_.Password), settings, now);
    ReportFullCause(plan);
    changes_.emplace(Catalog{plan.Kind, now, plan.BaseName, {}}, std::move(plan.Base));
}

void TArcThread::ReportFullCause(const ChainPlan& plan) {
    switch (plan.FullCause) {
    case ChainPlan::Cause::None:
        return;
    case ChainPlan::Cause::MemberMissing:
        ReportStatus(runlog::ChainMemberMissing(task_.TaskName, plan.Archive), 1);
        return;
    case ChainPlan::Cause::MemberDamaged:
        ReportStatus(runlog::ChainMemberDamaged(task_.TaskName, plan.Archive, plan.Problem), 1);
        return;
    case ChainPlan::Cause::FullTooOld:
        ReportStatus(runlog::ChainFullTooOld(task_.TaskName, plan.Archive, task_.FullEvery), 0);
        return;
    case ChainPlan::Cause::ChainFull:
        ReportStatus(runlog::ChainAtItsLongest(task_.TaskName, task_.ChainMax), 0);
        return;
    }
}

void TArcThread::AddCatalog() {
    std::unordered_set<std::string> packed;
    for (const TDirItem& item : archiver_.Directory().Items())
        packed.insert(item.StoredName);
    const Catalog catalog = changes_->Finish(packed);
    const std::string text = SerializeCatalog(catalog);
    MemoryStream stream(std::vector<std::uint8_t>(text.begin(), text.end()));
    // The reserved name is stored as it is, not below the include's folder.
    archiver_.BaseDir = "/";
    archiver_.OnStoreFile = [&catalog](TZipBaseArchiver&, std::string&, std::uint32_t&,
                                       std::string& comment, const std::string&) {
        comment = CatalogComment(catalog.Base);
    };
    constexpr std::uint32_t regularFile = 0100644;
    archiver_.AddEntryFromStream(kCatalogEntry, stream, std::time_t(catalog.RunTime),
                                 regularFile << 16 | faAttr::Archive);
    archiver_.OnStoreFile = nullptr;
}

void TArcThread::VerifyNewArchive(const QString& file) {
    if (environment_.ArchiveWritten)
        environment_.ArchiveWritten(file);
    if (!task_.Verify)
        return;
    rowStatus_ = QStringLiteral("Verifying");
    ReportStatus();
    const std::uint64_t size = regularFileSize(QFile::encodeName(file).toStdString());
    EnterPhase(RunPhase::Verifying, size);
    const auto keepGoing = [this, size](double percent) {
        CountBytesDone(std::uint64_t(double(size) * percent / 100));
        return !stopRequested_;
    };
    // The archive is still under its partial name: a failure leaves the previous one alone.
    const auto failure = VerifyArchive(file, archiver_.Password, keepGoing);
    ThrowIfStopped();
    if (failure)
        throw RunRefused(
            toStd(runlog::VerifyFailed(task_.TaskName, failure->Entry, failure->Reason)));
}

void TArcThread::PublishArchive(const QString& finalName, bool holdsFile) {
    const QString partial = partialName(finalName);
    // A run stopped by a failed file, or one that found no file to pack, must not replace
    // a complete archive of the same name with an empty one.
    if ((aborted_ || !holdsFile) && QFileInfo::exists(finalName)) {
        QFile::remove(partial);
        if (!aborted_)
            ReportStatus(runlog::PreviousArchiveKept(task_.TaskName, finalName), 1);
        return;
    }
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(finalName).constData()) != 0)
        throw std::runtime_error("cannot rename the new archive to " + toStd(finalName));
}

// rclone is asked for its remotes once, and only when an entry may name one.
const RcloneRemotes& TArcThread::KnownRemotes() {
    if (!remotes_)
        remotes_ = RcloneRemotes::Query([this] { return stopRequested_.load(); });
    return *remotes_;
}

// A reserve backup never replaces a file, here or where its copies go: when its name is
// taken, it is written beside under a reserve backup name that is free everywhere.
QString TArcThread::ReserveArchiveName(const QString& regularName) {
    QSet<QString> taken;
    const auto takeFolder = [&taken](const QString& folder) {
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            taken.insert(name);
    };
    takeFolder(task_.TargetPath);
    for (const QString& entry : task_.CopyTo) {
        const QString folder = EnvExpand(entry);
        const SendToKind kind =
            ClassifySendTo(folder, [this]() -> const RcloneRemotes& { return KnownRemotes(); });
        if (kind.What == SendToKind::Folder) {
            takeFolder(folder);
            continue;
        }
        if (kind.What != SendToKind::Offsite)
            continue;
        // A folder that cannot be listed is left to the copy, which reports it.
        try {
            for (const FolderEntry& object :
                 OffsiteStore(kind.Target, [this] { return stopRequested_.load(); }).List())
                taken.insert(object.Name);
        } catch (const OffsiteError&) {
        }
    }
    if (!taken.contains(regularName))
        return regularName;
    besideCollection_ = true;
    for (int number = 1;; ++number)
        if (const QString name = ReserveBackupName(regularName, number); !taken.contains(name))
            return name;
}

void TArcThread::SendCopies(const QString& archive) {
    const auto knownRemotes = [this]() -> const RcloneRemotes& { return KnownRemotes(); };
    for (const QString& entry : task_.CopyTo) {
        ThrowIfStopped();
        const QString folder = EnvExpand(entry);
        rowStatus_ = QStringLiteral("Send to");
        rowDetail_ = folder;
        ReportStatus(runlog::SendToStarted(task_.TaskName, folder), 0);
        EnterPhase(RunPhase::Sending, regularFileSize(QFile::encodeName(archive).toStdString()), 0,
                   folder);
        const SendToKind kind = ClassifySendTo(folder, knownRemotes);
        if (kind.What != SendToKind::Folder) {
            SendOffsite(kind, archive);
            continue;
        }
        if (!QFileInfo(folder).isDir()) {
            ReportStatus(runlog::SendToMissing(task_.TaskName, folder), 1);
            continue;
        }
        try {
            CopyToFolder(archive, folder, [this](std::uint64_t done, std::uint64_t) {
                CountBytesDone(done);
                return !stopRequested_;
            });
        } catch (const FileWriteError& error) {
            ThrowIfStopped();
            ++sendToFailures_;
            ReportStatus(
                runlog::SendToFailed(task_.TaskName, folder, QString::fromLocal8Bit(error.what())),
                2);
            continue;
        }
        ReportStatus(runlog::SendToFinished(task_.TaskName, folder), 0);
        // A copy beside the collection adds nothing to it, so it makes no room either.
        if (!besideCollection_)
            Trim(folder, QDir(folder).absoluteFilePath(QFileInfo(archive).fileName()));
    }
}

// A failed offsite copy is a warning that makes the run's result "Errors"; the local
// archive is only read.
void TArcThread::SendOffsite(const SendToKind& kind, const QString& archive) {
    const QString target = kind.Target.Text();
    const auto failed = [&](const QString& reason) {
        ++sendToFailures_;
        ReportStatus(runlog::OffsiteFailed(task_.TaskName, target, reason), 1);
    };
    if (kind.What == SendToKind::OffsiteUnusable) {
        failed(kind.Problem);
        return;
    }
    const OffsiteStore store(kind.Target, [this] { return stopRequested_.load(); });
    try {
        SendArchiveOffsite(store, archive,
                           [this, &target](int percent) { ShowOffsiteProgress(target, percent); });
    } catch (const OffsiteError& error) {
        ThrowIfStopped();
        failed(QString::fromStdString(error.what()));
        return;
    }
    rowStatus_ = QStringLiteral("Send to");
    ReportStatus(runlog::SendToFinished(task_.TaskName, target), 0);
    if (besideCollection_)
        return;
    const OffsiteTidyEvents events{
        [this](const QString& object) {
            ReportStatus(runlog::LeftoverRemoved(task_.TaskName, object), 0);
        },
        [this](const QString& object, TrimReason reason) { ReportTrimmed(object, reason); }};
    try {
        TidyOffsite(store, RunTrimRules(), QFileInfo(archive).fileName(), leftoverNames(task_),
                    events, ReadChainLinks(task_.TargetPath, zipFiles(task_.TargetPath)));
    } catch (const OffsiteError& error) {
        ThrowIfStopped();
        ReportStatus(
            runlog::OffsiteNotTidied(task_.TaskName, target, QString::fromStdString(error.what())),
            1);
    }
}

void TArcThread::ShowOffsiteProgress(const QString& target, int percent) {
    {
        QMutexLocker locker(&progressLock_);
        progress_ = percent;
        counters_.BytesDone = counters_.BytesTotal * std::uint64_t(percent) / 100;
    }
    ShowStep(QStringLiteral("Sending to %1 %2%").arg(target).arg(percent));
}

void TArcThread::ReportStatus(const QString& logText, int logLevel) {
    if (!logText.isEmpty())
        worstLogLevel_ = std::max(worstLogLevel_, logLevel);
    RunOnMainThread([&] {
        if (environment_.Host)
            environment_.Host->TaskRowChanged(task_, rowStatus_, rowDetail_);
        if (logText.isEmpty())
            return;
        const bool written = WriteLog(logText, true, logLevel);
        if (!environment_.Host)
            return;
        environment_.Host->LogWritten(logText, logLevel);
        // Said once a run: the lines still reach the windows or standard error.
        if (!written && !logFailureShown_)
            environment_.Host->LogWritten(LogNotWritten(), LogError);
        logFailureShown_ = logFailureShown_ || !written;
    });
}

void TArcThread::Trim(const QString& folder, const QString& keep) {
    std::vector<TrimmedFile> deleted;
    bool chainOverLimit = false;
    RunOnMainThread([&] {
        const TrimRules rules = RunTrimRules();
        deleted = TrimCollection(folder, rules, keep);
        if (!changes_)
            return;
        const std::vector<FolderEntry> left = zipFiles(folder);
        chainOverLimit = NewestChainOverLimit(left, rules.MaxSizeMb, QFileInfo(keep).fileName(),
                                              ReadChainLinks(folder, left));
    });
    for (const TrimmedFile& file : deleted)
        ReportTrimmed(file.Path, file.Reason);
    if (chainOverLimit)
        ReportStatus(runlog::NewestChainOverLimit(task_.TaskName), 1);
}

// Keep rules delete only after a run without errors: a file that failed may be in an
// older archive alone.
TrimRules TArcThread::RunTrimRules() const {
    TrimRules rules = TrimRulesOf(task_);
    if (errorCount_ > 0)
        rules.Keep = {};
    return rules;
}

void TArcThread::ReportTrimmed(const QString& file, TrimReason reason) {
    ReportStatus(reason == TrimReason::KeepRules ? runlog::KeepRulesDeleted(task_.TaskName, file)
                                                 : runlog::SizeLimitDeleted(task_.TaskName, file),
                 0);
}

void TArcThread::RunStagePlugins(int stageClass) {
    if (!environment_.Plugins)
        return;
    FillSysVars(task_, *environment_.Options);
    environment_.Plugins->RunPlugins(task_.Vars, stageClass, this);
}

void TArcThread::ShowStep(const QString& text) {
    RunOnMainThread([this, &text] { task_.StatusText = text; });
    rowStatus_ = text;
    ReportStatus();
}

void TArcThread::WriteLogLine(const QString& text, int level) {
    // A plug-in's warning is its own answer (the shipped one gives one after every backup
    // of a task it does not burn), not a warning of the backup: it raises no alert. Its
    // errors make the result "Errors", which does.
    const int worstOfTheBackup = worstLogLevel_;
    ReportStatus(text, level);
    worstLogLevel_ = worstOfTheBackup;
}

void TArcThread::ThrowIfStopped() const {
    if (stopRequested_)
        throw RunStopped();
}

void TArcThread::OnFileProgress(const std::string& fileName, double percent,
                                TZipProgressPhase phase, bool& cancel) {
    const QString name = QString::fromStdString(fileName);
    const bool file = !isFolderPath(fileName);
    if (phase == ppStart)
        currentFileSize_ = file ? regularFileSize(fileName) : 0;
    {
        QMutexLocker locker(&progressLock_);
        currentFile_ = name;
        if (phase == ppEnd) {
            bytesPacked_ += currentFileSize_;
            counters_.FilesDone += file ? 1 : 0;
        }
        const double part = phase == ppProcess ? double(currentFileSize_) * percent / 100 : 0;
        counters_.BytesDone = bytesPacked_ + std::uint64_t(part);
    }
    cancel = stopRequested_;
    if (!environment_.Host || !environment_.Host->WantsFileProgress())
        return;
    rowDetail_ = name;
    ReportStatus();
}

void TArcThread::OnOverallProgress(double progress, TZipProgressPhase phase, bool& cancel) {
    // The commit begins: what the scan found is packed now, unless the run was stopped.
    if (phase == ppStart && !stopRequested_) {
        const RunCounters found = Counters();
        EnterPhase(RunPhase::Packing, found.BytesTotal, found.FilesTotal);
    }
    {
        QMutexLocker locker(&progressLock_);
        progress_ = progress;
    }
    cancel = stopRequested_;
}

void TArcThread::OnFileFailure(const std::string& fileName, int nativeError, int errorCode,
                               const std::string& message, TZipAction& action) {
    ++errorCount_;
    const QString text = QString::fromStdString(message);
    ReportStatus(runlog::FileFailure(nativeError, errorCode, text), 2);
    RunOnMainThread([this, &fileName] {
        if (environment_.Host)
            environment_.Host->FileFailed(QString::fromStdString(fileName));
    });
    action = DecideFailure(fileName, text);
    if (action == fxaAbort)
        aborted_ = true;
}

TZipAction TArcThread::DecideFailure(const std::string& fileName, const QString& message) {
    if (stopRequested_)
        return fxaAbort;
    ErrorPolicy policy = environment_.Options->RunErrorPolicy();
    if (policy == ErrorPolicy::Query) {
        UiPort::FailureAnswer answer = UiPort::FailureAnswer::Ignore;
        RunOnMainThread([&] { answer = Ui().AskAbortRetryIgnore(message); });
        policy = answer == UiPort::FailureAnswer::Abort   ? ErrorPolicy::Stop
                 : answer == UiPort::FailureAnswer::Retry ? ErrorPolicy::Retry
                                                          : ErrorPolicy::Skip;
    }
    switch (policy) {
    case ErrorPolicy::Stop:
        return fxaAbort;
    case ErrorPolicy::Retry:
        // An unreadable file must not hold the run forever: after a few tries it is skipped.
        return ++retries_[fileName] <= MaxRetries ? fxaRetry : fxaIgnore;
    default:
        return fxaIgnore;
    }
}

QString RunLockFile(const QString& taskName) {
    return TasksFolder() + QStringLiteral("/.") + taskName + QStringLiteral(".lock");
}

TArcThread* StartRun(TSheldueLine* line, TTask& task, bool regular,
                     const RunEnvironment& environment) {
    if (!environment.Runs)
        throw std::logic_error("a run needs the run registry");
    auto* worker = new TArcThread(task, regular, environment);
    environment.Runs->Register(*worker, task, line);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return worker;
}

} // namespace vst
