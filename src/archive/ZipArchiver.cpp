#include "ZipArchiver.h"

#include "FileMask.h"
#include "Utf8Text.h"
#include "ZipCommit.h"
#include "ZipDirReader.h"
#include "ZipDiskFile.h"
#include "ZipEntryReader.h"
#include "ZipOverlap.h"
#include "ZipPaths.h"
#include "ZipReadRun.h"
#include "ZipRebuild.h"
#include "ZipSelection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace vst {
namespace {

TZipFailurePrompt& failurePrompt() {
    static TZipFailurePrompt prompt;
    return prompt;
}

// Lookups by name find entries of every attribute.
constexpr std::uint32_t kAnyAttribute = 0xFFFFFFFF;

// A folder has no data: stored, CRC-32 0, never encrypted.
void setFolderFields(TDirItem& item) {
    item.Record.Method = kMethodStored;
    item.Record.Crc32 = 0;
    item.Record.Flags = kFlagFolder | (item.Record.Flags & kFlagUtf8);
    item.EntryMode = 0;
    item.EntryPassword.clear();
    item.ExtraBlocks.clear();
}

// AE-2: method 99 with the data's method in the AES field, and no CRC-32 to leak.
void useAes(TDirItem& item) {
    item.ExtraBlocks = {MakeAesBlock({.Method = item.Record.Method})};
    item.Record.Method = kMethodAes;
    item.Record.Crc32 = 0;
}

std::uint32_t dosStamp(TDosDateTime dos) {
    return std::uint32_t(dos.Date) << 16 | dos.Time;
}

} // namespace

unsigned ResolveThreadCount(unsigned wanted) {
    return wanted != 0 ? wanted : std::max(1u, std::thread::hardware_concurrency());
}

TZipBaseArchiver::~TZipBaseArchiver() {
    Close();
}

std::mutex& TZipBaseArchiver::EngineLock() {
    static std::mutex lock;
    return lock;
}

void TZipBaseArchiver::SetFailurePrompt(TZipFailurePrompt prompt) {
    failurePrompt() = std::move(prompt);
}

const TZipFailurePrompt& TZipBaseArchiver::FailurePrompt() {
    return failurePrompt();
}

void TZipBaseArchiver::SetCompressionLevel(TZipCompressionLevel level) {
    static const int modes[] = {0, 1, 6, 9};
    SetCompressionMode(modes[level]);
}

void TZipBaseArchiver::SetCompressionMode(int mode) {
    if (mode < 0 || mode > 9)
        throw EZipException(TZipError::InvalidCompressionMode);
    compressionMode_ = mode;
    compressionLevel_ = mode == 0 ? clNone : mode <= 3 ? clFastest : mode <= 6 ? clNormal : clMax;
}

void TZipBaseArchiver::Open() {
    if (ExtractFileName(FileName).empty())
        throw EZipException(TZipError::OpenWithoutName);
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0)
        return Open(TZipOpenMode::Create);
    const bool writable = ::access(FileName.c_str(), W_OK) == 0;
    Open(writable ? TZipOpenMode::ReadWrite : TZipOpenMode::ReadOnlyShared);
}

void TZipBaseArchiver::Open(TZipOpenMode mode) {
    if (ExtractFileName(FileName).empty())
        throw EZipException(TZipError::OpenModeWithoutName);
    struct stat st {};
    if (mode != TZipOpenMode::Create && ::stat(FileName.c_str(), &st) != 0)
        throw EZipException(TZipError::ArchiveNotFound, FileName);
    Close();
    dir_.Reset();
    if (mode == TZipOpenMode::Create) {
        file_ = TFileStream::Open(FileName, TFileStream::Access::CreateNew);
        if (!file_)
            throw EZipException(TZipError::CannotCreateFile, FileName);
    } else {
        const bool write = mode == TZipOpenMode::ReadWrite;
        file_ = TFileStream::Open(FileName, write ? TFileStream::Access::ReadWrite
                                                  : TFileStream::Access::Read);
        if (!file_)
            throw EZipException(TZipError::ArchiveNotFound, FileName);
        try {
            LoadDirectory(*file_, dir_, RecoverOnOpen);
            // A scan finds archives stored inside entries: their headers lie in data.
            if (!dir_.Recovered)
                MarkOverlappingEntries(dir_);
        } catch (...) {
            file_.reset();
            dir_.Reset();
            throw;
        }
    }
    openMode_ = mode;
    if (AfterOpen)
        AfterOpen(*this);
}

void TZipBaseArchiver::EnsureOpen() {
    if (!IsOpen())
        Open();
}

void TZipBaseArchiver::Close() {
    if (IsOpen()) {
        try {
            if (updateDepth_ > 0)
                commit();
            if (file_->Size() == 0) {
                const std::vector<std::uint8_t> empty = dir_.BuildCentralDirectory(0);
                file_->Seek(0);
                file_->Write(empty.data(), empty.size());
            }
        } catch (...) {
            // Closing never fails: the commit has already rolled the file back.
        }
    }
    file_.reset();
    dir_.Reset();
    updateDepth_ = 0;
}

void TZipBaseArchiver::requireOpen() const {
    if (!IsOpen())
        throw EZipException(TZipError::NotOpen);
}

void TZipBaseArchiver::BeginUpdate() {
    if (updateDepth_ == 0) {
        EnsureOpen();
        if (openMode_ == TZipOpenMode::ReadOnly || openMode_ == TZipOpenMode::ReadOnlyShared)
            throw EZipException(TZipError::ReadOnly);
        for (std::size_t i = 0; i < dir_.Items.Count(); ++i)
            dir_.Items[i].Changed = false;
        dir_.TakeRollbackCopy();
    }
    ++updateDepth_;
}

void TZipBaseArchiver::EndUpdate() {
    if (updateDepth_ == 0)
        return;
    if (updateDepth_ == 1) {
        commit();
    } else {
        --updateDepth_;
    }
}

void TZipBaseArchiver::commit() {
    TZipCommit(*this).Run();
}

void TZipBaseArchiver::dropUpdate() {
    // Entries made in a dropped update never got data; keeping them would write a
    // directory that points at nothing on the next commit.
    updateDepth_ = 0;
    dir_.RollBack();
}

std::optional<std::size_t> TZipBaseArchiver::MakeEntry(const std::string& path,
                                                       const std::string& baseFolder,
                                                       const std::optional<TDiskEntry>& disk) {
    const bool folder = disk ? disk->IsFolder : !path.empty() && path.back() == '/';
    std::string name =
        verbatimNames_ ? path : StoredNameOf(path, baseFolder, Options.StorePath, folder);
    std::uint32_t attributes = disk     ? disk->Attributes
                               : folder ? faAttr::Directory
                                        : faAttr::Archive;
    std::string comment;
    if (OnStoreFile)
        OnStoreFile(*this, name, attributes, comment, path);

    const TDosDateTime stamp = ToDosDateTime(disk && !folder ? disk->ModTime : std::time(nullptr));
    // Exactly as spelled: names that differ only in case are two files, both kept.
    const std::optional<std::size_t> existing = dir_.Items.Find(name);
    if (existing) {
        const std::uint32_t old =
            dosStamp({dir_.Items[*existing].Record.ModTime, dir_.Items[*existing].Record.ModDate});
        bool confirm = true;
        switch (Options.OverwriteMode) {
        case omAlways:
            break;
        case omNever:
            return std::nullopt;
        case omIfNewer:
            confirm = dosStamp(stamp) > old;
            break;
        case omIfOlder:
            confirm = dosStamp(stamp) < old;
            break;
        case omPrompt:
            if (OnConfirmOverwrite)
                OnConfirmOverwrite(*this, path, name, confirm);
            break;
        }
        if (!confirm)
            return std::nullopt;
    }

    TDirItem item;
    TCentralRecord& r = item.Record;
    r.VersionMadeBy = kHostUnix << 8 | kVersionDefault;
    r.VersionNeeded = kVersionDefault;
    r.Method = compressionMode_ == 0 ? kMethodStored : kMethodDeflated;
    r.Flags = Password.empty() ? 0 : kFlagEncrypted;
    r.ModTime = stamp.Time;
    r.ModDate = stamp.Date;
    r.Crc32 = kSaturated32;
    r.ExternalAttributes = attributes;
    item.StoredName = name;
    item.Comment = comment;
    r.NameLength = static_cast<std::uint16_t>(name.size());
    r.CommentLength = static_cast<std::uint16_t>(comment.size());
    item.Changed = true;
    item.EntryPassword = Password;
    item.SourcePath = path;
    item.SourceSize = disk ? disk->Size : 0;
    item.EntryMode = compressionMode_;
    if (item.IsFolder())
        setFolderFields(item);
    else if (!Password.empty() && Encryption == TZipEncryption::Aes256)
        useAes(item);
    // A disk entry keeps its exact time, a folder's too, whose DOS time is the backup's.
    if (disk)
        for (TExtraBlock& block : MakeTimeBlocks({disk->ModTime, disk->ModTimeNs}))
            item.ExtraBlocks.push_back(std::move(block));
    // Bit 11: the name is UTF-8. Names that are not valid UTF-8 go out as raw bytes.
    if (!IsPlainAscii(name) && IsValidUtf8(name))
        r.Flags |= kFlagUtf8;

    if (existing) {
        item.PendingOp = poUpdate;
        dir_.Items[*existing] = std::move(item);
        return existing;
    }
    item.PendingOp = poAdd;
    return dir_.Items.Append(std::move(item));
}

void TZipBaseArchiver::AddEntryFromStream(const std::string& Name, TStream& Source,
                                          std::time_t Time, std::uint32_t Attributes) {
    requireOpen();
    BeginUpdate();
    try {
        auto copy = std::make_shared<TSpoolStream>(TempDir);
        Source.Seek(0);
        const std::uint64_t size = Source.Size();
        if (copy->CopyFrom(Source, size) != size)
            throw EZipException(TZipError::SourceCutShort, std::to_string(size));
        const std::optional<std::size_t> pos =
            MakeEntry(Name, ResolveBaseFolder(BaseDir), std::nullopt);
        if (pos) {
            TDirItem& item = dir_.Items[*pos];
            const TDosDateTime stamp = ToDosDateTime(Time != 0 ? Time : std::time(nullptr));
            item.Record.ModTime = stamp.Time;
            item.Record.ModDate = stamp.Date;
            item.Record.ExternalAttributes = Attributes | (item.IsFolder() ? faAttr::Directory : 0);
            // Attributes can make a folder of a name without a trailing "/".
            if (item.IsFolder()) {
                setFolderFields(item);
            } else {
                item.SourceStream = std::move(copy);
            }
        }
    } catch (...) {
        dropUpdate();
        throw;
    }
    EndUpdate();
}

void TZipBaseArchiver::AddMatching() {
    requireOpen();
    BeginUpdate();
    try {
        const std::lock_guard<std::mutex> lock(EngineLock());
        TZipSelection(*this).Run();
    } catch (...) {
        dropUpdate();
        throw;
    }
    EndUpdate();
}

std::vector<std::size_t> TZipBaseArchiver::matchingEntries(const std::string& mask) const {
    std::vector<std::size_t> found;
    const TZipEntryMask entryMask(mask, Options.Recurse);
    for (std::size_t i = 0; i < dir_.Items.Count(); ++i)
        if (entryMask.Matches(dir_.Items[i].StoredName))
            found.push_back(i);
    return found;
}

void TZipBaseArchiver::changeAttributes(const std::string& mask, TZipError notFoundError,
                                        const std::function<void(TDirItem&)>& change) {
    requireOpen();
    const std::vector<std::size_t> found = matchingEntries(mask);
    if (found.empty())
        throw EZipException(notFoundError, mask);
    BeginUpdate();
    for (std::size_t i : found) {
        TDirItem& item = dir_.Items[i];
        change(item);
        if (!item.Changed) {
            item.Changed = true;
            item.PendingOp = poChangeAttr;
        }
    }
    EndUpdate();
}

void TZipBaseArchiver::SetEntryAttributes(const std::string& Mask, std::uint32_t Attributes) {
    changeAttributes(Mask, TZipError::EntryToChangeNotFound, [Attributes](TDirItem& item) {
        item.Record.ExternalAttributes = Attributes | (item.IsFolder() ? faAttr::Directory : 0);
    });
}

void TZipBaseArchiver::SetEntryInternalAttributes(const std::string& Mask, std::uint16_t Value) {
    changeAttributes(Mask, TZipError::EntryToMarkNotFound,
                     [Value](TDirItem& item) { item.Record.InternalAttributes = Value; });
}

void TZipBaseArchiver::requireReadable() const {
    requireOpen();
    if (updateDepth_ > 0)
        throw EZipException(TZipError::UpdateNotEnded);
}

bool TZipBaseArchiver::findFrom(std::size_t position, TZipArchiveItem& item) {
    requireOpen();
    const TZipEntryMask mask(item.Mask, Options.Recurse);
    for (std::size_t i = position; i < dir_.Items.Count(); ++i) {
        if (!mask.Matches(dir_.Items[i], item.SearchAttr))
            continue;
        item.Position = i;
        FillArchiveItem(dir_.Items[i], item);
        return true;
    }
    item.Position = dir_.Items.Count();
    return false;
}

bool TZipBaseArchiver::FirstEntry(const std::string& Mask, TZipArchiveItem& Item,
                                  std::uint32_t SearchAttr) {
    Item.Mask = Mask.substr(0, 260);
    Item.SearchAttr = SearchAttr;
    Item.Wildcard = HasWildcards(Item.Mask);
    return findFrom(0, Item);
}

bool TZipBaseArchiver::NextEntry(TZipArchiveItem& Item) {
    return findFrom(Item.Position + 1, Item);
}

std::size_t TZipBaseArchiver::entryNamed(const std::string& name, bool recurse,
                                         TZipError notFoundError) {
    // The entry of exactly that name first: the mask would also take a case variant.
    if (const std::optional<std::size_t> exact = dir_.Items.Find(name))
        return *exact;
    const bool saved = Options.Recurse;
    Options.Recurse = recurse;
    TZipArchiveItem item;
    const bool found = FirstEntry(name, item, kAnyAttribute);
    Options.Recurse = saved;
    if (!found)
        throw EZipException(notFoundError, name);
    return item.Position;
}

void TZipBaseArchiver::ExtractMatching(const std::string& Mask, std::uint32_t SearchAttr) {
    requireReadable();
    TZipReadRun(*this, poExtract).Run(Mask, SearchAttr);
}

void TZipBaseArchiver::TestMatching(const std::string& Mask, std::uint32_t SearchAttr) {
    requireReadable();
    TZipReadRun(*this, poTest).Run(Mask, SearchAttr);
}

void TZipBaseArchiver::ExtractEntryToStream(const std::string& Name, TStream& Stream) {
    requireReadable();
    const TDirItem item = dir_.Items[entryNamed(Name, false, TZipError::EntryToExtractNotFound)];
    TZipEntryReader(*this).Read(item, Stream, nullptr, true);
}

bool TZipBaseArchiver::CheckEntryPassword(const std::string& Name, const std::string& Password) {
    requireOpen();
    const TDirItem item =
        dir_.Items[entryNamed(Name, Options.Recurse, TZipError::EntryToCheckNotFound)];
    if (!item.IsEncrypted())
        return true;
    if (!IsDecodable(item))
        return false;
    TZipEntryReader reader(*this);
    if (!reader.CheckByteMatches(item, Password))
        return false;
    // A matching check byte can be chance (1 in 256, an AES verifier 1 in 65536): only
    // data that verifies is proof.
    const std::string saved = this->Password;
    this->Password = Password;
    bool verified = false;
    try {
        TDiscardStream sink;
        verified = reader.Read(item, sink, nullptr, false) == TZipEntryReader::Result::Verified;
    } catch (const EZipException&) {
        // Data that does not verify: the password is not proven.
    }
    this->Password = saved;
    return verified;
}

bool TZipBaseArchiver::AesVerifierMatches(const std::string& Name, const std::string& Password) {
    requireOpen();
    const TDirItem item =
        dir_.Items[entryNamed(Name, Options.Recurse, TZipError::EntryToCheckNotFound)];
    return item.UsesAes() && IsDecodable(item) &&
           TZipEntryReader(*this).CheckByteMatches(item, Password);
}

TZipAction TZipBaseArchiver::askFailure(const std::string& name, TZipProcessOperation operation,
                                        const EZipException& error) {
    TZipAction action = fxaIgnore;
    if (OnProcessFileFailure) {
        OnProcessFileFailure(*this, name, operation, error.NativeError, error.ErrorCode,
                             error.ErrorMessage, action);
    } else if (failurePrompt()) {
        action =
            failurePrompt()(error.ErrorMessage + ". File processing error, possibly disk is full");
    }
    return action;
}

bool TZipBaseArchiver::fileProgress(const std::string& name, double progress,
                                    TZipProcessOperation operation, TZipProgressPhase phase) {
    bool cancel = false;
    if (OnFileProgress)
        OnFileProgress(*this, name, progress, operation, phase, cancel);
    return cancel;
}

bool TZipBaseArchiver::overallProgress(double progress, TZipProcessOperation operation,
                                       TZipProgressPhase phase) {
    bool cancel = false;
    if (OnOverallProgress)
        OnOverallProgress(*this, progress, operation, phase, cancel);
    return cancel;
}

std::optional<EZipException> TZipBaseArchiver::LostLastEntry() const {
    if (!dir_.CutHeaderAt)
        return std::nullopt;
    return EZipException(TZipError::HeaderCutShort, std::to_string(*dir_.CutHeaderAt));
}

bool TZipBaseArchiver::CheckArchive() {
    return TZipRebuild(*this).Check();
}

std::size_t TZipBaseArchiver::Rebuild(const std::string& Target) {
    return TZipRebuild(*this).Rebuild(Target);
}

} // namespace vst
