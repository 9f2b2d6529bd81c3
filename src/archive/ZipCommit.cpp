/*
 * Turns the changed entry list into a new end of the archive file. Run finds the first position
 * that differs, leaves the bytes before it in place, saves what follows to a temporary tail file
 * and cuts the archive there. It then goes through the remaining entries, writing new data or
 * copying old data back from the tail, and closes with a fresh directory. The steps share start_:
 * an old header offset minus start_ is the position in the tail. After a stop or an exception,
 * RollBack cuts at start_ again and puts the tail back.
 */
#include "ZipCommit.h"

#include "ZipArchiver.h"
#include "ZipContext.h"
#include "ZipEntryWriter.h"

#include <algorithm>

namespace vst {
namespace {

// These operations leave the packed data alone, so the entry is copied from the tail instead of
// being compressed again.
bool keepsData(TZipProcessOperation op) {
    return op == poChangeAttr || op == poRename || op == poChangeComment;
}

bool writesData(const TDirItem& item) {
    return item.Changed && !keepsData(item.PendingOp);
}

// Entries whose source the pipeline reads: disk files and links. A stream handed over by
// the caller stays on the caller's thread.
bool pipelined(const TDirItem& item) {
    return writesData(item) && !item.SourceStream && !item.IsFolder();
}

} // namespace

// Names are compared as well as the Changed flag because a removal marks no entry: it only shifts
// the later ones. With A, B, C before and B removed, position 1 now holds C against the old B, so
// k is 1.
std::size_t ZipCommit::FirstChangedPosition() const {
    const TZipDirManager& dir = context_.Dir;
    std::size_t k = 0;
    while (k < dir.Items.Count() && k < dir.RollbackCopy.size() && !dir.Items[k].Changed &&
           dir.Items[k].StoredName == dir.RollbackCopy[k].StoredName)
        ++k;
    return k;
}

std::uint64_t ZipCommit::StartPosition(std::size_t k) const {
    const TZipDirManager& dir = context_.Dir;
    // Three cases: an old entry stands at k, so writing starts at its header; there were no old
    // entries, so it starts behind the data ahead; or entries were only appended, so they
    // overwrite the old directory.
    if (dir.RollbackCopy.size() > k)
        return dir.RollbackCopy[k].HeaderOffset();
    if (dir.RollbackCopy.empty())
        return dir.DataAhead;
    return dir.CentralDirOffset();
}

void ZipCommit::SaveTail() {
    const std::string folder = TemporaryFolder(context_.Archiver.TempDir);
    tail_ = FileStream::CreateAnonymous(folder);
    if (!tail_)
        throw EZipException(ZipError::CannotCreateFile, folder + "/FC");
    FileStream& archive = *context_.File;
    const std::uint64_t size = archive.Size() - start_;
    archive.Seek(start_);
    if (tail_->CopyFrom(archive, size) != size)
        RaiseArchiveWriteError(*tail_, folder + "/FC");
}

void ZipCommit::Run() {
    TZipDirManager& dir = context_.Dir;
    // Cleared before anything can return or throw, so the update counts as ended on each way out.
    context_.UpdateDepth = 0;
    toWrite_ = 0;
    for (const TDirItem& item : dir.Items.Items())
        toWrite_ += item.Changed ? 1 : 0;
    written_ = 0;
    const std::size_t k = FirstChangedPosition();
    // Stays poDelete when nothing from k on is marked Changed, as after a mere removal.
    TZipProcessOperation op = poDelete;
    for (std::size_t i = k; i < dir.Items.Count(); ++i)
        if (dir.Items[i].Changed) {
            op = dir.Items[i].PendingOp;
            break;
        }
    if (context_.OverallProgress(0, op, ppStart)) {
        // The file stays untouched; so must the directory that describes it.
        dir.RollBack();
        return;
    }
    start_ = StartPosition(k);
    // RollBack needs these again: the restored tail carries the old end records, and the directory
    // object has to agree with them.
    oldEnd_ = dir.EndRecord;
    oldZip64End_ = dir.Zip64EndRecord;
    try {
        // When entries are only appended, the cut removes just the old directory, which RollBack
        // can build again from the old entry list, so no copy is made.
        if (dir.RollbackCopy.size() > k)
            SaveTail();
        context_.File->Truncate(start_);
        context_.File->Seek(start_);
        StartPipeline(k);
        const bool complete = WriteEntries(k);
        // Joins the worker threads before the directory is written or the archive rolled back.
        pipeline_.reset();
        if (!complete) {
            RollBack();
            return;
        }
        WriteDirectory();
        // Dropped only once the directory is written; a failure in WriteDirectory still needs the
        // tail.
        tail_.reset();
    } catch (...) {
        pipeline_.reset();
        RollBack();
        throw;
    }
    // The archive is complete by now, so a cancel from this last event has no effect.
    bool ignored = false;
    if (context_.Archiver.OnOverallProgress)
        context_.Archiver.OnOverallProgress(context_.Archiver, 100, op, ppEnd, ignored);
    if (context_.Archiver.Options.FlushBuffers)
        context_.File->Flush();
}

void ZipCommit::StartPipeline(std::size_t k) {
    const unsigned threads = ResolveThreadCount(context_.Archiver.CompressionThreads);
    if (threads < 2)
        return;
    std::vector<CompressPipeline::Job> jobs;
    std::uint64_t bytes = 0;
    const TZipDirArray& items = context_.Dir.Items;
    for (std::size_t i = k; i < items.Count(); ++i) {
        const TDirItem& item = items[i];
        // WriteChanged counts jobs with the same test and in the same order; both places must keep
        // using pipelined(), or an entry would receive another file's data.
        if (pipelined(item)) {
            jobs.push_back({.Path = item.SourcePath,
                            .Symlink = item.IsSymlink(),
                            .Method = item.DataMethod(),
                            .Level = item.EntryMode,
                            .Encrypted = item.UsesTraditionalEncryption()});
            bytes += item.SourceSize;
        }
    }
    // From the bytes, not the entries: 100,000 tiny files are less work than one film.
    const std::uint64_t perThread = context_.Archiver.CompressionThreadBytes;
    // With 32 MiB per thread and 8 threads allowed, 100 MiB of sources gives 1 + 3 = 4 threads;
    // below 32 MiB the result is 1 and no pipeline starts.
    const auto useful = static_cast<unsigned>(
        perThread == 0 ? threads : std::min<std::uint64_t>(threads, 1 + bytes / perThread));
    if (!jobs.empty() && useful >= 2)
        pipeline_.emplace(std::move(jobs), useful);
    nextJob_ = 0;
}

bool ZipCommit::WriteEntries(std::size_t k) {
    TZipDirArray& items = context_.Dir.Items;
    std::size_t i = k;
    while (i < items.Count()) {
        Outcome outcome = Outcome::Kept;
        if (writesData(items[i])) {
            outcome = WriteChanged(i);
        } else {
            // Metadata-only changes come here too; the item must still hold its old header offset.
            CopyFromTail(items[i]);
        }
        if (outcome == Outcome::Stopped)
            return false;
        if (outcome == Outcome::Written)
            ++written_;
        // After a removal the next entry has slid into position i, so i must not move.
        if (outcome != Outcome::Removed)
            ++i;
    }
    return true;
}

ZipCommit::Outcome ZipCommit::WriteChanged(std::size_t index) {
    TZipDirManager& dir = context_.Dir;
    ZipEntryWriter writer(context_, zip64Mode_);
    // The first attempt takes what the pipeline made ahead; a retry reads the source anew.
    ZipEntryWriter::PreparedChunks prepared;
    // The job number is drawn when the lambda is made, not when it is called, so the numbering
    // stays in step even if the writer never asks for the chunks.
    if (pipeline_ && pipelined(dir.Items[index]))
        prepared = [this, job = nextJob_++] { return pipeline_->Take(job); };
    for (;;) {
        TDirItem& item = dir.Items[index];
        try {
            const bool complete = writer.Write(item, written_, toWrite_, prepared);
            return complete ? Outcome::Written : Outcome::Stopped;
        } catch (const EZipException& e) {
            const std::string name = item.PendingOp == poUpdate ? item.StoredName : item.SourcePath;
            prepared = nullptr;
            // Only an EZipException is put to the user; other exceptions pass up to Run, which
            // rolls back.
            const TZipAction action = context_.AskFailure(name, item.PendingOp, e);
            if (action == fxaRetry)
                continue;
            if (action == fxaAbort)
                return Outcome::Stopped;
        }
        // Ignored: a replaced entry keeps its old data; a new one is left out.
        if (HasOldCopy(index)) {
            // Restores the whole old item, including the old header offset that CopyFromTail
            // starts from.
            dir.Items[index] = dir.RollbackCopy[index];
            CopyFromTail(dir.Items[index]);
            return Outcome::Kept;
        }
        dir.Items.RemoveAt(index);
        return Outcome::Removed;
    }
}

bool ZipCommit::HasOldCopy(std::size_t index) const {
    const TZipDirManager& dir = context_.Dir;
    return index < dir.RollbackCopy.size() &&
           dir.RollbackCopy[index].StoredName == dir.Items[index].StoredName;
}

void ZipCommit::CopyFromTail(TDirItem& item) {
    if (!tail_)
        throw EZipException(ZipError::NoOldCopy);
    // Valid for one copy only: the last step replaces this offset with the new position.
    const std::uint64_t oldOffset = item.HeaderOffset();
    if (oldOffset < start_)
        throw EZipException(ZipError::NoOldCopy);
    std::uint8_t raw[kLocalHeaderSize];
    tail_->Seek(oldOffset - start_);
    ByteReader reader(raw, tail_->ReadFully(raw, sizeof raw));
    LocalHeader header;
    if (!ReadRecord(reader, header))
        throw EZipException(ZipError::NoOldCopy);
    // Name and extra lengths come from the local header, since its extra field may differ from the
    // directory's. The packed size comes from the directory, as a local header may leave it zero
    // when a descriptor follows. A 5-byte name, no extra field and 100 packed bytes give 30 + 5 +
    // 100 = 135.
    std::uint64_t length =
        kLocalHeaderSize + header.NameLength + header.ExtraLength + item.PackedSize();
    if (header.Flags & kFlagDataDescriptor) {
        // Keep the descriptor that follows data written by other tools.
        std::uint8_t sig[4];
        tail_->Seek(oldOffset - start_ + length);
        ByteReader sigReader(sig, tail_->ReadFully(sig, sizeof sig));
        const bool signed_ = sigReader.U32() == kDataDescriptorSignature;
        // The signature is optional; then come a 4-byte check sum and two sizes of 4 or 8 bytes
        // each. A signed descriptor without Zip64 adds 4 + 4 + 8 = 16 bytes.
        length += (signed_ ? 4 : 0) + 4 + (item.NeedsZip64 ? 16 : 8);
    }
    FileStream& archive = *context_.File;
    const std::uint64_t position = archive.Size();
    archive.Seek(position);
    tail_->Seek(oldOffset - start_);
    if (archive.CopyFrom(*tail_, length) != length)
        RaiseArchiveWriteError(archive, context_.Archiver.FileName);
    item.SetHeaderOffset(position);
}

void ZipCommit::WriteDirectory() {
    FileStream& archive = *context_.File;
    const std::uint64_t offset = archive.Size();
    archive.Truncate(offset);
    // The directory records its own offset, so it can be built only after the last entry is in
    // place.
    const std::vector<std::uint8_t> bytes = context_.Dir.BuildCentralDirectory(offset);
    archive.Seek(offset);
    if (archive.Write(bytes.data(), bytes.size()) != bytes.size())
        RaiseArchiveWriteError(archive, context_.Archiver.FileName);
}

void ZipCommit::RollBack() {
    TZipDirManager& dir = context_.Dir;
    // Comes first because WriteDirectory below must see the old entry list.
    dir.RollBack();
    FileStream& archive = *context_.File;
    archive.Truncate(start_);
    archive.Seek(start_);
    if (tail_) {
        tail_->Seek(0);
        const std::uint64_t size = tail_->Size();
        if (archive.CopyFrom(*tail_, size) != size)
            throw EZipException(ZipError::WriteFailed);
        tail_.reset();
        // The restored tail ends with the old end records.
        dir.EndRecord = oldEnd_;
        dir.Zip64EndRecord = oldZip64End_;
    } else {
        WriteDirectory();
    }
}

} // namespace vst
