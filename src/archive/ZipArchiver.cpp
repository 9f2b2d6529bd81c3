#include "ZipArchiver.h"

#include "FileMask.h"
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
    context_.CompressionMode = mode;
    context_.CompressionLevel = mode == 0   ? clNone
                                : mode <= 3 ? clFastest
                                : mode <= 6 ? clNormal
                                            : clMax;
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
    context_.Dir.Reset();
    if (mode == TZipOpenMode::Create) {
        context_.File = TFileStream::Open(FileName, TFileStream::Access::CreateNew);
        if (!context_.File)
            throw EZipException(TZipError::CannotCreateFile, FileName);
    } else {
        const bool write = mode == TZipOpenMode::ReadWrite;
        context_.File = TFileStream::Open(FileName, write ? TFileStream::Access::ReadWrite
                                                          : TFileStream::Access::Read);
        if (!context_.File)
            throw EZipException(TZipError::ArchiveNotFound, FileName);
        try {
            LoadDirectory(*context_.File, context_.Dir, RecoverOnOpen);
            // A scan finds archives stored inside entries: their headers lie in data.
            if (!context_.Dir.Recovered)
                MarkOverlappingEntries(context_.Dir);
        } catch (...) {
            context_.File.reset();
            context_.Dir.Reset();
            throw;
        }
    }
    context_.OpenMode = mode;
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
            if (context_.UpdateDepth > 0)
                commit();
            if (context_.File->Size() == 0) {
                const std::vector<std::uint8_t> empty = context_.Dir.BuildCentralDirectory(0);
                context_.File->Seek(0);
                context_.File->Write(empty.data(), empty.size());
            }
        } catch (...) {
            // Closing never fails: the commit has already rolled the file back.
        }
    }
    context_.File.reset();
    context_.Dir.Reset();
    context_.UpdateDepth = 0;
}

void TZipBaseArchiver::requireOpen() const {
    if (!IsOpen())
        throw EZipException(TZipError::NotOpen);
}

void TZipBaseArchiver::BeginUpdate() {
    if (context_.UpdateDepth == 0) {
        EnsureOpen();
        if (context_.OpenMode == TZipOpenMode::ReadOnly ||
            context_.OpenMode == TZipOpenMode::ReadOnlyShared)
            throw EZipException(TZipError::ReadOnly);
        for (std::size_t i = 0; i < context_.Dir.Items.Count(); ++i)
            context_.Dir.Items[i].Changed = false;
        context_.Dir.TakeRollbackCopy();
    }
    ++context_.UpdateDepth;
}

void TZipBaseArchiver::EndUpdate() {
    if (context_.UpdateDepth == 0)
        return;
    if (context_.UpdateDepth == 1) {
        commit();
    } else {
        --context_.UpdateDepth;
    }
}

void TZipBaseArchiver::commit() {
    TZipCommit(context_, Zip64Mode).Run();
}

void TZipBaseArchiver::dropUpdate() {
    // Entries made in a dropped update never got data; keeping them would write a
    // directory that points at nothing on the next commit.
    context_.UpdateDepth = 0;
    context_.Dir.RollBack();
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
            context_.MakeEntry(Name, ResolveBaseFolder(BaseDir), std::nullopt);
        if (pos) {
            TDirItem& item = context_.Dir.Items[*pos];
            const TDosDateTime stamp = ToDosDateTime(Time != 0 ? Time : std::time(nullptr));
            item.Record.ModTime = stamp.Time;
            item.Record.ModDate = stamp.Date;
            item.Record.ExternalAttributes = Attributes | (item.IsFolder() ? faAttr::Directory : 0);
            // Attributes can make a folder of a name without a trailing "/".
            if (item.IsFolder()) {
                SetFolderFields(item);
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
        TZipSelection(context_).Run();
    } catch (...) {
        dropUpdate();
        throw;
    }
    EndUpdate();
}

std::vector<std::size_t> TZipBaseArchiver::matchingEntries(const std::string& mask) const {
    std::vector<std::size_t> found;
    const TZipEntryMask entryMask(mask, Options.Recurse);
    for (std::size_t i = 0; i < context_.Dir.Items.Count(); ++i)
        if (entryMask.Matches(context_.Dir.Items[i].StoredName))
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
        TDirItem& item = context_.Dir.Items[i];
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
    if (context_.UpdateDepth > 0)
        throw EZipException(TZipError::UpdateNotEnded);
}

bool TZipBaseArchiver::findFrom(std::size_t position, TZipArchiveItem& item) {
    requireOpen();
    const TZipEntryMask mask(item.Mask, Options.Recurse);
    for (std::size_t i = position; i < context_.Dir.Items.Count(); ++i) {
        if (!mask.Matches(context_.Dir.Items[i], item.SearchAttr))
            continue;
        item.Position = i;
        FillArchiveItem(context_.Dir.Items[i], item);
        return true;
    }
    item.Position = context_.Dir.Items.Count();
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
    if (const std::optional<std::size_t> exact = context_.Dir.Items.Find(name))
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
    TZipReadRun(context_, poExtract).Run(Mask, SearchAttr);
}

void TZipBaseArchiver::TestMatching(const std::string& Mask, std::uint32_t SearchAttr) {
    requireReadable();
    TZipReadRun(context_, poTest).Run(Mask, SearchAttr);
}

void TZipBaseArchiver::ExtractEntryToStream(const std::string& Name, TStream& Stream) {
    requireReadable();
    const TDirItem item =
        context_.Dir.Items[entryNamed(Name, false, TZipError::EntryToExtractNotFound)];
    TZipEntryReader(context_).Read(item, Stream, nullptr, true);
}

bool TZipBaseArchiver::CheckEntryPassword(const std::string& Name, const std::string& Password) {
    requireOpen();
    const TDirItem item =
        context_.Dir.Items[entryNamed(Name, Options.Recurse, TZipError::EntryToCheckNotFound)];
    if (!item.IsEncrypted())
        return true;
    if (!IsDecodable(item))
        return false;
    TZipEntryReader reader(context_);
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
        context_.Dir.Items[entryNamed(Name, Options.Recurse, TZipError::EntryToCheckNotFound)];
    return item.UsesAes() && IsDecodable(item) &&
           TZipEntryReader(context_).CheckByteMatches(item, Password);
}

std::optional<EZipException> TZipBaseArchiver::LostLastEntry() const {
    if (!context_.Dir.CutHeaderAt)
        return std::nullopt;
    return EZipException(TZipError::HeaderCutShort, std::to_string(*context_.Dir.CutHeaderAt));
}

bool TZipBaseArchiver::CheckArchive() {
    return TZipRebuild(context_).Check();
}

std::size_t TZipBaseArchiver::Rebuild(const std::string& Target) {
    return TZipRebuild(context_).Rebuild(Target);
}

std::size_t TZipBaseArchiver::RebuildInto(TStream& Target, const std::string& TargetName) {
    return TZipRebuild(context_).RebuildInto(Target, TargetName);
}

} // namespace vst
