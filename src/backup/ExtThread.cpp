/*
 * Runs one archive operation on a thread of its own and reports its course through the UI port.
 * Start builds the worker on the caller's thread; run then waits for a running backup of the task,
 * carries out the operation, turns an exception into report lines and tells the host that it has
 * ended. Both restores share RestorePoint, which settles the password, the plan and the newer
 * files before it extracts anything. The engine's callbacks count errors and refused passwords,
 * and these counters decide the result line. The worker's questions and report lines go through
 * RunOnMainThread, while lock_ guards what the progress display reads.
 */
#include "ExtThread.h"

#include "Clock.h"
#include "Expand.h"
#include "ExtMessages.h"
#include "MainThread.h"
#include "NewerOnDisk.h"
#include "Task.h"
#include "UiPort.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vst {
namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Ignore leaves the switch and shares the final return, so a value outside the three also ends as
// fxaIgnore.
TZipAction actionOf(UiPort::FailureAnswer answer) {
    switch (answer) {
    case UiPort::FailureAnswer::Abort:
        return fxaAbort;
    case UiPort::FailureAnswer::Retry:
        return fxaRetry;
    case UiPort::FailureAnswer::Ignore:
        break;
    }
    return fxaIgnore;
}

// The engine's own text without its native number; any other failure's what().
QString reasonOf(const std::exception& error) {
    // The cast gives null for any other exception. The engine's message is converted from UTF-8,
    // what() from the local 8-bit encoding.
    if (const auto* zip = dynamic_cast<const EZipException*>(&error))
        return fromStd(zip->ErrorMessage);
    return QString::fromLocal8Bit(error.what());
}

} // namespace

void ConnectFailurePromptToUi() {
    TZipBaseArchiver::SetFailurePrompt([](const std::string& text) {
        // The answer is captured by reference, so the code relies on RunOnMainThread returning
        // only after the call has run. Abort stands until an answer replaces it.
        UiPort::FailureAnswer answer = UiPort::FailureAnswer::Abort;
        RunOnMainThread([&] { answer = Ui().AskAbortRetryIgnore(fromStd(text)); });
        return actionOf(answer);
    });
}

TExtThread* TExtThread::Start(TTask& task, Operation operation, const QStringList& archives,
                              unsigned threads, ArchiveOperationHost& host,
                              const std::optional<RestoreTarget>& target,
                              const std::vector<std::string>& chosen) {
    auto* worker = new TExtThread(task, operation, archives, threads, host, target, chosen);
    // The pin is made before the thread starts, so the worker has its own name for the archive
    // before it begins to wait for the backup. Only a restore in place is pinned.
    if (operation == RestoreInPlace && host.IsBackupRunning(task))
        worker->PinArchive();
    // The object belongs to the thread that created it, so deleteLater frees it there, after run
    // has returned. The connection must precede start, or a short run could finish unnoticed and
    // the worker would never be freed.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return worker;
}

TExtThread::TExtThread(TTask& task, Operation operation, const QStringList& archives,
                       unsigned threads, ArchiveOperationHost& host,
                       const std::optional<RestoreTarget>& target,
                       const std::vector<std::string>& chosen)
    : task_(task), operation_(operation), archives_(archives), host_(host), target_(target),
      chosen_(chosen) {
    // The includes are expanded here, on the caller's thread; the worker later uses only relative_
    // and does not read the task's list again.
    if (target && target->Layout == RestoreLayout::RelativeToIncludes) {
        QStringList includes;
        for (const QString& include : task.Include)
            includes << EnvExpand(include);
        relative_.emplace(includes);
    }
    archiver_.Zip64Mode = zmAuto;
    archiver_.ReadingThreads = threads;
    archiver_.Options.StorePath = spFullPathWithDrive;
    // Open may then succeed with a directory made by scanning; ReportRecoveredDirectory asks for
    // this after the opening and reports it.
    archiver_.RecoverOnOpen = true;
    // Both progress callbacks store their value under lock_ and copy the stop flag into cancel:
    // this is how RequestStop reaches an engine call that is under way.
    archiver_.OnFileProgress = [this](TZipBaseArchiver&, const std::string& name, double,
                                      TZipProcessOperation, TZipProgressPhase, bool& cancel) {
        QMutexLocker locker(&lock_);
        currentItem_ = name;
        cancel = stopRequested_;
    };
    archiver_.OnOverallProgress = [this](TZipBaseArchiver&, double progress, TZipProcessOperation,
                                         TZipProgressPhase, bool& cancel) {
        QMutexLocker locker(&lock_);
        progress_ = progress;
        cancel = stopRequested_;
    };
    archiver_.OnProcessFileFailure = [this](TZipBaseArchiver&, const std::string& name,
                                            TZipProcessOperation, int, int,
                                            const std::string& message, TZipAction& action) {
        OnFailure(name, message, action);
    };
    archiver_.OnPassword = [this](TZipBaseArchiver&, const std::string& name, std::string& password,
                                  bool& skip) { OnPassword(name, password, skip); };
    archiver_.OnExtractFile = [this](TZipBaseArchiver&, std::string& name, std::uint32_t&,
                                     const std::string&) {
        // Restoring into a folder puts every entry below it, whatever its stored path.
        if (!TargetFolder.isEmpty())
            name = Destination(name).toStdString();
    };
}

double TExtThread::Progress() const {
    QMutexLocker locker(&lock_);
    return progress_;
}

QString TExtThread::OperationName() const {
    switch (operation_) {
    case Test:
        return QStringLiteral("Testing");
    case Repair:
        return QStringLiteral("Repairing");
    default:
        return QStringLiteral("Extracting");
    }
}

QString TExtThread::CurrentArchive() const {
    QMutexLocker locker(&lock_);
    // This is the name the user chose, also while the pinned file is read, so report lines never
    // show the pinned name. An index outside the list gives an empty text.
    return archives_.value(archiveIndex_);
}

QString TExtThread::CurrentItem() const {
    QMutexLocker locker(&lock_);
    return fromStd(currentItem_);
}

void TExtThread::run() {
    try {
        WaitForReserveBackup();
        RunOperation();
    } catch (const std::exception& error) {
        // The operation ends; its archive is reported as failed, with the reason.
        if (archiver_.IsOpen())
            archiver_.Close();
        // A stop may itself surface as an exception; it is then reported as the user's stop and
        // not as a failure with a reason.
        if (!ReportedAsStopped()) {
            ReportLine(extlog::EntryFailure(CurrentArchive(), reasonOf(error)), false);
            ReportResult(QStringLiteral("error"));
        }
    }
    // Reached after success and after a caught failure alike, so the pinned file does not stay
    // behind in the archive folder.
    if (!pinned_.isEmpty())
        QFile::remove(pinned_);
    {
        QMutexLocker locker(&lock_);
        progress_ = 0;
    }
    // The host must hear of the end while the object still exists: once run returns, finished
    // leads to its deletion, and the host's pointer may no longer be used.
    RunOnMainThread([this] { host_.ArchiveOperationEnded(*this); });
}

// For /b/a.zip the pinned name is /b/.a.zip.pinned. It is in the same folder because a hard link
// cannot cross file systems; the link keeps the old data reachable when the archive's own name is
// replaced.
void TExtThread::PinArchive() {
    const QFileInfo archive(archives_.value(0));
    const QString pinned = archive.absolutePath() + QStringLiteral("/.") + archive.fileName() +
                           QStringLiteral(".pinned");
    // A file left under this name would make both the link and the copy fail, as neither replaces
    // an existing file.
    QFile::remove(pinned);
    const bool linked = ::link(QFile::encodeName(archive.absoluteFilePath()).constData(),
                               QFile::encodeName(pinned).constData()) == 0;
    // If neither works, pinned_ stays empty and StartArchive takes the archive under its own name.
    if (linked || QFile::copy(archive.absoluteFilePath(), pinned))
        pinned_ = pinned;
}

void TExtThread::WaitForReserveBackup() {
    bool running = false;
    RunOnMainThread([&] { running = host_.IsBackupRunning(task_); });
    if (!running)
        return;
    ReportLine(extlog::ReserveBackupWaited(task_.TaskName), true);
    // The state is asked for every 100 ms, on the main thread each time, and a stop ends the wait
    // at the next round.
    while (running && !stopRequested_) {
        QThread::msleep(100);
        RunOnMainThread([&] { running = host_.IsBackupRunning(task_); });
    }
    if (ReportedAsStopped())
        return;
    ReportLine(extlog::ReserveBackupDone(task_.TaskName), true);
    // Beside an archive of its name it has a name of its own: the user learns which.
    QString written;
    RunOnMainThread([&] { written = host_.LastBackupArchive(task_); });
    if (!written.isEmpty())
        ReportLine(extlog::ReserveBackupWritten(task_.TaskName, written), true);
}

void TExtThread::RunOperation() {
    // A stop during the wait was already reported by WaitForReserveBackup, so no line is added
    // here.
    if (stopRequested_)
        return;
    switch (operation_) {
    case RestoreInPlace:
        RestoreArchiveInPlace();
        break;
    case RestoreToFolder:
        RestoreArchiveToFolder();
        break;
    case Test:
        TestArchives();
        break;
    case Repair:
        RepairArchive();
        break;
    }
}

void TExtThread::StartArchive(int index) {
    {
        QMutexLocker locker(&lock_);
        archiveIndex_ = index;
    }
    // The counters and the cancelled prompt belong to one archive: without the reset, an error in
    // the first tested archive would make the next one fail too.
    PasswordCancelled = false;
    WrongPasswords = 0;
    Errors = 0;
    // PinArchive pins only the first archive, so only index 0 may be replaced by the pinned file.
    const QString archive = index == 0 && !pinned_.isEmpty() ? pinned_ : archives_.value(index);
    archiver_.FileName = archive.toStdString();
}

void TExtThread::RestoreArchiveInPlace() {
    // An empty TargetFolder is what marks a restore in place: Destination then leads back to the
    // root, OnExtractFile leaves names alone and RestorePoint asks about newer files.
    TargetFolder.clear();
    RestorePoint();
}

// In place, "home/u/a.txt" becomes "/home/u/a.txt"; below the folder /tmp/r it becomes
// "/tmp/r/home/u/a.txt". Colons are dropped first, so "C:/x" gives "/tmp/r/C/x", and Map receives
// the name already without them.
QString TExtThread::Destination(const std::string& storedName) const {
    if (TargetFolder.isEmpty())
        return QLatin1Char('/') + fromStd(storedName);
    QString below = fromStd(storedName).remove(QLatin1Char(':'));
    if (relative_)
        below = relative_->Map(below);
    return TargetFolder + QLatin1Char('/') + below;
}

void TExtThread::RestorePoint() {
    StartArchive(0);
    if (!archiver_.CheckArchive()) {
        ReportResult(QStringLiteral("bad format"));
        return;
    }
    archiver_.Open();
    ReportRecoveredDirectory(false);
    // The archive is opened here only to settle the password, and closed again because the steps
    // set FileName anew and open their own archives. A refused password has already been reported,
    // so the restore just ends.
    const bool opened = PasswordOpensFirstEntry();
    archiver_.Close();
    if (!opened)
        return;
    const std::optional<RestorePlan> plan = PlanPoint();
    // The order matters: a chosen path that is not found ends the restore before the user is asked
    // about newer files. That question is left out for a restore into a folder.
    if (!plan || ReportedUnmatched(*plan) || (TargetFolder.isEmpty() && !DecideNewerFiles(*plan)))
        return;
    for (const RestoreStep& step : plan->Steps) {
        if (stopRequested_)
            break;
        ExtractStep(step);
    }
    if (ReportedAsStopped())
        return;
    // Folder times come last, since writing a file into a folder changes the folder's own time.
    SetFolderTimes(plan->Folders);
    // Entries skipped for a wrong password count as well: one of them is enough for "error", even
    // when all the others were written.
    ReportResult(Errors + WrongPasswords > 0 ? QStringLiteral("error") : QStringLiteral("success"));
}

// Nothing is written when an archive the point needs is missing; the line names it.
std::optional<RestorePlan> TExtThread::PlanPoint() {
    try {
        // FileName may be the pinned file, so the folder is taken from the archive's original
        // path. StartArchive and PasswordOpensFirstEntry must have run before, as they set
        // FileName and Password. Exceptions other than MissingMemberError pass on to run.
        return PlanRestore(fromStd(archiver_.FileName),
                           QFileInfo(archives_.value(0)).absolutePath(), archiver_.Password,
                           chosen_);
    } catch (const MissingMemberError& missing) {
        ReportLine(extlog::MissingChainMember(missing.Member(), QString::fromUtf8(missing.what())),
                   false);
        ReportResult(QStringLiteral("error"));
        return std::nullopt;
    }
}

void TExtThread::ExtractStep(const RestoreStep& step) {
    archiver_.FileName = QFile::encodeName(step.Archive).toStdString();
    archiver_.Open();
    // The engine is asked for every entry, and this callback narrows it to those the plan takes
    // from this archive, less the files the user keeps. It refers to step, so it is removed once
    // the extraction is done.
    archiver_.OnConfirmProcessFile = [this, &step](TZipBaseArchiver&, const std::string& name,
                                                   TZipProcessOperation, bool& confirm) {
        confirm = step.Entries.contains(name) && !kept_.contains(name);
    };
    archiver_.ExtractMatching(kEveryEntry, kEveryAttribute);
    archiver_.OnConfirmProcessFile = nullptr;
    archiver_.Close();
}

// A chosen path that names nothing stops the restore before it writes anything.
bool TExtThread::ReportedUnmatched(const RestorePlan& plan) {
    // Each path that was not found gets its own line, followed by a single result for the archive.
    for (const std::string& path : plan.Unmatched)
        ReportLine(extlog::NothingAtPath(CurrentArchive(), fromStd(path)), false);
    if (plan.Unmatched.empty())
        return false;
    ReportResult(QStringLiteral("error"));
    return true;
}

// A folder that could not be made was reported with its entry; its time is not set.
void TExtThread::SetFolderTimes(const std::vector<CatalogFile>& folders) const {
    for (const CatalogFile& folder : folders) {
        // The access time is left as it is. The modification time is split into seconds and the
        // rest: 1500000000 ns gives 1 s and 500000000 ns.
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {folder.TimeNs / 1'000'000'000, folder.TimeNs % 1'000'000'000}};
        ::utimensat(AT_FDCWD, QFile::encodeName(Destination(folder.Path)).constData(), times,
                    AT_SYMLINK_NOFOLLOW);
    }
}

// Files changed on disk after the backup are written over only when the user says so;
// false when the user cancels the restore.
bool TExtThread::DecideNewerFiles(const RestorePlan& plan) {
    std::vector<std::string> newer;
    for (const RestoreStep& step : plan.Steps) {
        archiver_.FileName = QFile::encodeName(step.Archive).toStdString();
        archiver_.Open();
        // A name counts only when the plan takes it from this very archive, so a copy that the
        // restore would not write raises no question.
        for (const std::string& name : NewerFilesOnDisk(archiver_.Directory()))
            if (step.Entries.contains(name))
                newer.push_back(name);
        archiver_.Close();
    }
    if (newer.empty())
        return true;
    QStringList shown;
    // At most kNewerFilesShown names are shown, but the question gets the full count: with 7 newer
    // files it names 5 and adds "... and 2 more".
    for (std::size_t i = 0; i < newer.size() && i < kNewerFilesShown; ++i)
        shown << QLatin1Char('/') + fromStd(newer[i]);
    const QString question = extlog::NewerFilesQuestion(static_cast<int>(newer.size()), shown);
    UiPort::NewerFilesAnswer answer = UiPort::NewerFilesAnswer::Cancel;
    RunOnMainThread([&] { answer = Ui().AskNewerFiles(question); });
    if (answer == UiPort::NewerFilesAnswer::Cancel)
        return false;
    // ExtractStep later skips the names in kept_. When the user chooses to replace, the set stays
    // empty and every planned entry is written.
    if (answer == UiPort::NewerFilesAnswer::KeepNewer) {
        kept_.insert(newer.begin(), newer.end());
        ReportLine(extlog::NewerFilesKept(static_cast<int>(newer.size())), true);
    }
    return true;
}

// The first entry decides whether a password is asked before anything is restored.
bool TExtThread::PasswordOpensFirstEntry() {
    TZipArchiveItem first;
    // An archive without entries needs no password; its restore writes nothing.
    if (!archiver_.FirstEntry(kEveryEntry, first, kEveryAttribute))
        return true;
    const std::string name = first.Folder + first.Name;
    // The empty password is tried first, so an entry that opens without one brings up no prompt.
    if (archiver_.CheckEntryPassword(name, {}))
        return true;
    const QString prompt =
        QStringLiteral("Enter the password for ") + QFileInfo(CurrentArchive()).fileName();
    // There is one attempt. A cancelled prompt gives an empty text, which the check above has
    // already refused, so it ends as a wrong password.
    const std::string password = Ask([&] { return Ui().AskPassword(prompt); }).toStdString();
    if (!archiver_.CheckEntryPassword(name, password)) {
        ReportLine(extlog::WrongPassword(CurrentArchive()), false);
        ++WrongPasswords;
        return false;
    }
    // Kept for PlanPoint and for the archives opened by the later steps.
    archiver_.Password = password;
    return true;
}

void TExtThread::RestoreArchiveToFolder() {
    const QString title = QStringLiteral("Select the destination directory: ") +
                          QFileInfo(archives_.value(0)).fileName();
    const QString folder =
        target_ ? target_->Folder : Ask([&] { return Ui().ChooseFolder(title); });
    // A cancelled choice also arrives as an empty text; the restore then ends without a result
    // line.
    if (folder.isEmpty())
        return;
    // Must be set before RestorePoint, which would otherwise restore in place.
    TargetFolder = folder;
    archiver_.BaseDir = folder.toStdString();
    RestorePoint();
}

void TExtThread::TestArchives() {
    for (int index = 0; index < archives_.size(); ++index) {
        StartArchive(index);
        if (!archiver_.CheckArchive()) {
            ReportResult(QStringLiteral("bad format"));
            // An unreadable archive does not end the test; the next one still gets its turn.
            continue;
        }
        archiver_.Open();
        const bool damaged = ReportRecoveredDirectory(true);
        archiver_.TestMatching(kEveryEntry, kEveryAttribute);
        archiver_.Close();
        // A stop, by contrast, ends the whole test: the archives after this one get no line.
        if (ReportedAsStopped())
            return;
        // Errors and a recovered directory outrank refused passwords: with one error and two
        // refused passwords the archive gets only "error". Refused passwords alone give a line of
        // their own in place of a result.
        if (Errors > 0 || damaged)
            ReportResult(QStringLiteral("error"));
        else if (WrongPasswords > 0)
            ReportLine(extlog::ArchiveWithWrongPasswords(CurrentArchive()), false);
        else
            ReportResult(QStringLiteral("success"));
    }
}

void TExtThread::RepairArchive() {
    StartArchive(0);
    const QString target =
        Ask([&] { return Ui().ChooseSaveFile(QStringLiteral("Save as ..."), CurrentArchive()); });
    if (target.isEmpty())
        return;
    archiver_.Rebuild(target.toStdString());
    ReportResult(Errors + WrongPasswords > 0 ? QStringLiteral("error") : QStringLiteral("success"));
    // The host is told after a result of "error" too, but not when Rebuild throws, as control then
    // goes straight to run.
    RunOnMainThread([this] { host_.ArchiveListChanged(task_); });
}

bool TExtThread::ReportRecoveredDirectory(bool failure) {
    if (!archiver_.DirectoryRecovered())
        return false;
    // The exception is built only for its message and not thrown. The flag picks the icon: an
    // error for a test, a success for a restore that goes on.
    ReportLine(
        extlog::EntryFailure(CurrentArchive(),
                             fromStd(EZipException(ZipError::DirectoryDamaged).ErrorMessage)),
        !failure);
    return true;
}

void TExtThread::ReportResult(const QString& result) {
    const QString operation = operation_ == Test     ? QStringLiteral("testing")
                              : operation_ == Repair ? QStringLiteral("repairing")
                                                     : QStringLiteral("extracting");
    // Only the exact text "success" gets the success icon; "bad format" and "error" get the error
    // one.
    ReportLine(extlog::Result(CurrentArchive(), operation, result),
               result == QLatin1String("success"));
}

// This is more than a query: each call after a stop writes two lines, so a caller must leave the
// operation on true or the report would repeat them.
bool TExtThread::ReportedAsStopped() {
    if (!stopRequested_)
        return false;
    ReportLine(extlog::EntryFailure(CurrentArchive(), QStringLiteral("Stopped by the user.")),
               false);
    ReportResult(QStringLiteral("error"));
    return true;
}

void TExtThread::ReportLine(const QString& text, bool success) {
    const auto icon = success ? UiPort::ReportIcon::Success : UiPort::ReportIcon::Error;
    RunOnMainThread([&] { Ui().AddReportLine(icon, text, CurrentDateTime()); });
}

// Asks on the main thread while the worker waits; a cancelled choice gives an empty text.
QString TExtThread::Ask(const std::function<std::optional<QString>()>& question) {
    std::optional<QString> answer;
    RunOnMainThread([&] { answer = question(); });
    // A cancelled question and an empty answer look the same here. OnPassword needs to tell them
    // apart and therefore asks for itself.
    return answer.value_or(QString());
}

void TExtThread::OnPassword(const std::string& fileName, std::string& newPassword, bool& skipFile) {
    // Once the user has cancelled, no further prompt appears for this archive: its remaining
    // locked entries are skipped and reported one by one until StartArchive clears the flag.
    if (PasswordCancelled) {
        enteredPassword_.clear();
    } else {
        const QString prompt =
            QStringLiteral("Enter the password for ") + QFileInfo(CurrentArchive()).fileName();
        std::optional<QString> answer;
        RunOnMainThread([&] { answer = Ui().AskPassword(prompt); });
        // An empty password that was entered is still an answer and gets tried; only a missing
        // answer counts as cancelled.
        PasswordCancelled = !answer;
        enteredPassword_ = answer.value_or(QString()).toStdString();
    }
    // An AES entry whose verifier takes the password is damaged, not locked: its read then
    // fails and says so. After a cancelled prompt nothing is tried: the one-byte check of the
    // old cipher would let one entry in 256 through to a failed read.
    if (!PasswordCancelled && (archiver_.CheckEntryPassword(fileName, enteredPassword_) ||
                               archiver_.AesVerifierMatches(fileName, enteredPassword_))) {
        newPassword = enteredPassword_;
        skipFile = false;
        return;
    }
    skipFile = true;
    ReportLine(extlog::WrongPassword(fromStd(fileName)), false);
    // The entry is skipped and the operation goes on, but the counter keeps the archive from
    // ending as "success".
    ++WrongPasswords;
}

void TExtThread::OnFailure(const std::string& fileName, const std::string& message,
                           TZipAction& action) {
    ReportLine(extlog::EntryFailure(fromStd(fileName), fromStd(message)), false);
    ++Errors;
    // The worker asks nothing here: the failure is reported and counted, and the engine is told to
    // ignore it, so one bad entry need not end the run.
    action = fxaIgnore;
}

} // namespace vst
