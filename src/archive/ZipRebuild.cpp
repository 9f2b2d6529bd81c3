/*
 * Judges whether an archive can be read, and copies what can be saved of a damaged one into a new
 * archive. Rebuild makes the output file and hands it to RebuildInto, which opens the source and
 * passes each directory entry through CopyEntries and CopyEntry to one ZipSalvage. Failures of
 * entries are reported and counted, while a stop or an aborted write travels up as an exception
 * that closes the source and removes the temporary file on its way. The archiver must be closed
 * when a rebuild starts.
 */
#include "ZipRebuild.h"

#include "ZipArchiver.h"
#include "ZipContext.h"
#include "ZipDirReader.h"
#include "ZipDiskFile.h"
#include "ZipEntryReader.h"
#include "ZipPaths.h"
#include "ZipRecovery.h"
#include "ZipSalvage.h"

#include <unistd.h>

namespace vst {
namespace {

// Puts a value back when the scope ends, on every path.
template <typename T> class Restore {
public:
    explicit Restore(T& field) : field_(field), saved_(field) {}
    ~Restore() { field_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    // A reference, so the field must outlive this object.
    T& field_;
    T saved_;
};

} // namespace

// An archive that is already open, or that has an end record, passes without a test of its
// entries. Otherwise the scan of local headers must find at least one entry, and the open with
// recovery and the test must not throw.
bool ZipRebuild::Check() {
    if (context_.Archiver.IsOpen())
        return true;
    const Restore<bool> restore(context_.Archiver.RecoverOnOpen);
    {
        auto file = FileStream::Open(context_.Archiver.FileName, FileStream::Access::Read);
        if (!file)
            return false;
        context_.Archiver.RecoverOnOpen = false;
        if (HasEndRecord(*file))
            return true;
        TZipDirManager scanned;
        try {
            ScanLocalHeaders(*file, scanned);
        } catch (const EZipException&) {
            return false;
        }
        if (scanned.Items.Count() == 0)
            return false;
    }
    context_.Archiver.RecoverOnOpen = true;
    try {
        context_.Archiver.Open(ZipOpenMode::ReadOnlyShared);
        context_.Archiver.TestMatching(kEveryEntry, kEveryAttribute);
        context_.Archiver.Close();
    } catch (const std::exception&) {
        context_.Archiver.Close();
        return false;
    }
    return true;
}

std::size_t ZipRebuild::Rebuild(const std::string& target) {
    if (context_.Archiver.IsOpen())
        throw EZipException(ZipError::ArchiveStillOpen);
    // Beside the target, so that the finished archive takes its place by a rename; made 0600,
    // it takes the mode of an archive it replaces (ReplaceFileWith).
    std::string temp;
    auto out = FileStream::CreateUnique(
        ExtractFilePath(target) + "." + ExtractFileName(target) + ".vst-", temp);
    if (!out)
        throw EZipException(ZipError::CannotCreateTarget, target);
    try {
        const std::size_t damaged = RebuildInto(*out, target);
        out->Flush();
        // Destroying the stream before the rename leaves nothing of it to be written once the file
        // bears the target's name.
        out.reset();
        if (!ReplaceFileWith(target, temp))
            throw EZipException(ZipError::CannotCreateTarget, target);
        return damaged;
    } catch (...) {
        // Already null when the rename is what failed; resetting again does nothing, and the
        // temporary file is removed either way.
        out.reset();
        ::unlink(temp.c_str());
        throw;
    }
}

std::size_t ZipRebuild::RebuildInto(Stream& out, const std::string& targetName) {
    if (context_.Archiver.IsOpen())
        throw EZipException(ZipError::ArchiveStillOpen);
    const Restore<bool> restoreRecover(context_.Archiver.RecoverOnOpen);
    const Restore<bool> restoreCorrupted(context_.Archiver.ExtractCorruptedFiles);
    // Set before Open, which is the call that recovers the directory.
    context_.Archiver.RecoverOnOpen = true;
    context_.Archiver.Open(ZipOpenMode::ReadOnly);
    context_.Archiver.ExtractCorruptedFiles = true;
    try {
        // Declared inside the try block, so on a throw it is destroyed before the handler closes
        // the archive it works on.
        ZipSalvage salvage(context_, out, targetName);
        const std::size_t damaged = CopyEntries(salvage);
        salvage.Finish();
        context_.Archiver.Close();
        return damaged;
    } catch (...) {
        context_.Archiver.Close();
        throw;
    }
}

std::size_t ZipRebuild::CopyEntries(ZipSalvage& salvage) {
    std::size_t damaged = 0;
    const std::size_t count = context_.Dir.Items.Count();
    // With no entries the loop does not run, so count is not zero in the division; the second of
    // four entries reports 25.
    for (std::size_t i = 0; i < count; ++i) {
        // A stop leaves no half-written target: Rebuild removes its temporary file.
        if (context_.OverallProgress(100.0 * double(i) / double(count), poExtract, ppProcess))
            throw EZipException(ZipError::Stopped);
        // A copy: a password prompt may look entries up while this one is read.
        const TDirItem item = context_.Dir.Items[i];
        if (!CopyEntry(salvage, item))
            ++damaged;
    }
    if (const std::optional<EZipException> lost = context_.Archiver.LostLastEntry()) {
        Report(context_.Archiver.FileName, *lost);
        ++damaged;
    }
    return damaged;
}

bool ZipRebuild::CopyEntry(ZipSalvage& salvage, const TDirItem& item) {
    // Only a retry after a failed write to the target goes round again; the other paths return or
    // throw.
    for (;;) {
        try {
            if (salvage.Add(item) == ZipSalvage::Outcome::Copied)
                return true;
            Report(item.StoredName, EZipException(ZipError::PartlyRecovered,
                                                  std::to_string(salvage.LastRecovered())));
            return false;
        } catch (const TargetWriteError& e) {
            // Nobody to ask (headless, the command line): the rebuild stops.
            const ZipFailurePrompt& prompt = TZipBaseArchiver::FailurePrompt();
            const TZipAction action =
                prompt ? prompt(e.ErrorMessage + ". File processing error, possibly disk is full")
                       : fxaAbort;
            if (action == fxaRetry)
                continue;
            if (action == fxaAbort)
                throw;
            Report(item.StoredName, e);
            return false;
        } catch (const EZipException& e) {
            Report(item.StoredName, e);
            return false;
        }
    }
}

void ZipRebuild::Report(const std::string& name, const EZipException& error) {
    // Without a handler the failure is passed over. fxaAbort is the one answer acted on: a retry
    // here counts as ignoring.
    TZipAction action = fxaIgnore;
    if (context_.Archiver.OnProcessFileFailure)
        context_.Archiver.OnProcessFileFailure(context_.Archiver, name, poExtract,
                                               error.NativeError, error.ErrorCode,
                                               error.ErrorMessage, action);
    if (action == fxaAbort)
        throw error;
}

} // namespace vst
