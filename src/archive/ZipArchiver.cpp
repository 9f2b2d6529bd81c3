/*
 * Opens, changes and reads one zip archive through context_, which holds the file, the directory
 * in memory, the open mode and the depth of nested updates. Changes go between BeginUpdate and
 * EndUpdate: they only mark directory entries, and the outermost EndUpdate hands them to
 * ZipCommit. When adding fails, DropUpdate restores the directory from the copy taken at the
 * start. Extracting and testing refuse to work during an update, and Close commits an update that
 * is still open.
 */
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

// One prompt shared by all archivers, created on first use and so independent of the order in
// which static objects are set up.
ZipFailurePrompt& failurePrompt() {
    static ZipFailurePrompt prompt;
    return prompt;
}

// Lookups by name find entries of every attribute.
constexpr std::uint32_t kAnyAttribute = 0xFFFFFFFF;

} // namespace

// 0 asks for one thread per processor; the library may answer 0 when it cannot tell, and then 1 is
// used.
unsigned ResolveThreadCount(unsigned wanted) {
    return wanted != 0 ? wanted : std::max(1u, std::thread::hardware_concurrency());
}

TZipBaseArchiver::~TZipBaseArchiver() {
    Close();
}

// One lock for the whole process, not one per archiver.
std::mutex& TZipBaseArchiver::EngineLock() {
    static std::mutex lock;
    return lock;
}

void TZipBaseArchiver::SetFailurePrompt(ZipFailurePrompt prompt) {
    failurePrompt() = std::move(prompt);
}

const ZipFailurePrompt& TZipBaseArchiver::FailurePrompt() {
    return failurePrompt();
}

void TZipBaseArchiver::SetCompressionLevel(TZipCompressionLevel level) {
    // Indexed by the level, so the modes must stand in the order of TZipCompressionLevel.
    static const int modes[] = {0, 1, 6, 9};
    SetCompressionMode(modes[level]);
}

void TZipBaseArchiver::SetCompressionMode(int mode) {
    if (mode < 0 || mode > 9)
        throw EZipException(ZipError::InvalidCompressionMode);
    context_.CompressionMode = mode;
    // Modes between the named levels count to the nearest level above that is listed here: 2 and 3
    // are clFastest, 4 to 6 clNormal, 7 to 9 clMax. The modes set by SetCompressionLevel map back
    // to their own level.
    context_.CompressionLevel = mode == 0   ? clNone
                                : mode <= 3 ? clFastest
                                : mode <= 6 ? clNormal
                                            : clMax;
}

// Picks the mode from what is on disk: no file means create, a file that may not be written is
// opened for shared reading, any other for reading and writing.
void TZipBaseArchiver::Open() {
    if (ExtractFileName(FileName).empty())
        throw EZipException(ZipError::OpenWithoutName);
    struct stat st {};
    if (::stat(FileName.c_str(), &st) != 0)
        return Open(ZipOpenMode::Create);
    const bool writable = ::access(FileName.c_str(), W_OK) == 0;
    Open(writable ? ZipOpenMode::ReadWrite : ZipOpenMode::ReadOnlyShared);
}

void TZipBaseArchiver::Open(ZipOpenMode mode) {
    if (ExtractFileName(FileName).empty())
        throw EZipException(ZipError::OpenModeWithoutName);
    struct stat st {};
    // Checked before Close, so a missing file is reported while the archive now open stays open.
    if (mode != ZipOpenMode::Create && ::stat(FileName.c_str(), &st) != 0)
        throw EZipException(ZipError::ArchiveNotFound, FileName);
    Close();
    context_.Dir.Reset();
    if (mode == ZipOpenMode::Create) {
        context_.File = FileStream::Open(FileName, FileStream::Access::CreateNew);
        if (!context_.File)
            throw EZipException(ZipError::CannotCreateFile, FileName);
    } else {
        const bool write = mode == ZipOpenMode::ReadWrite;
        context_.File = FileStream::Open(FileName, write ? FileStream::Access::ReadWrite
                                                         : FileStream::Access::Read);
        if (!context_.File)
            throw EZipException(ZipError::ArchiveNotFound, FileName);
        // A directory that cannot be read leaves the archiver closed, not open with half a
        // directory.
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
    // Set before the callback runs, so AfterOpen sees a fully opened archive and may use it.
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
                Commit();
            // An archive created and closed without entries would be a file of zero length.
            // Writing the directory of no entries makes it a valid empty zip.
            if (context_.File->Size() == 0) {
                const std::vector<std::uint8_t> empty = context_.Dir.BuildCentralDirectory(0);
                context_.File->Seek(0);
                context_.File->Write(empty.data(), empty.size());
            }
        } catch (...) {
            // Closing never fails: the commit has already rolled the file back.
        }
    }
    // Reached whether or not the commit succeeded, so the archiver is closed in any case.
    context_.File.reset();
    context_.Dir.Reset();
    context_.UpdateDepth = 0;
}

void TZipBaseArchiver::RequireOpen() const {
    if (!IsOpen())
        throw EZipException(ZipError::NotOpen);
}

// Only the outermost call prepares anything: it opens the archive if needed, refuses a read-only
// one, clears the old change marks and copies the directory. Inner calls just count, so their
// changes belong to the same commit and the same rollback.
void TZipBaseArchiver::BeginUpdate() {
    if (context_.UpdateDepth == 0) {
        EnsureOpen();
        if (context_.OpenMode == ZipOpenMode::ReadOnly ||
            context_.OpenMode == ZipOpenMode::ReadOnlyShared)
            throw EZipException(ZipError::ReadOnly);
        // Marks left from an earlier update would be taken for changes of this one.
        for (std::size_t i = 0; i < context_.Dir.Items.Count(); ++i)
            context_.Dir.Items[i].Changed = false;
        context_.Dir.TakeRollbackCopy();
    }
    ++context_.UpdateDepth;
}

// With depth 2 only the count drops and nothing is written; with depth 1 the commit runs. A call
// without an open update does nothing, which also covers an outer EndUpdate after DropUpdate.
void TZipBaseArchiver::EndUpdate() {
    if (context_.UpdateDepth == 0)
        return;
    if (context_.UpdateDepth == 1) {
        Commit();
    } else {
        --context_.UpdateDepth;
    }
}

void TZipBaseArchiver::Commit() {
    ZipCommit(context_, Zip64Mode).Run();
}

// Ends every level at once: the directory returns to its state at the outermost BeginUpdate, so
// changes made earlier in an enclosing update go as well.
void TZipBaseArchiver::DropUpdate() {
    // Entries made in a dropped update never got data; keeping them would write a
    // directory that points at nothing on the next commit.
    context_.UpdateDepth = 0;
    context_.Dir.RollBack();
}

void TZipBaseArchiver::AddEntryFromStream(const std::string& Name, Stream& Source, std::time_t Time,
                                          std::uint32_t Attributes) {
    RequireOpen();
    BeginUpdate();
    try {
        // The data is needed at the commit, which in a nested update comes after this method
        // returns, when the caller's stream may be gone. So a copy is taken now, and one that
        // comes out shorter than the stated size fails before an entry is made.
        auto copy = std::make_shared<SpoolStream>(TempDir);
        Source.Seek(0);
        const std::uint64_t size = Source.Size();
        if (copy->CopyFrom(Source, size) != size)
            throw EZipException(ZipError::SourceCutShort, std::to_string(size));
        const std::optional<std::size_t> pos =
            context_.MakeEntry(Name, ResolveBaseFolder(BaseDir), std::nullopt);
        // MakeEntry may give no position; then nothing is added and the update ends normally.
        if (pos) {
            TDirItem& item = context_.Dir.Items[*pos];
            // A time of 0 stands for now.
            const DosDateTime stamp = ToDosDateTime(Time != 0 ? Time : std::time(nullptr));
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
        DropUpdate();
        throw;
    }
    EndUpdate();
}

void TZipBaseArchiver::AddMatching() {
    RequireOpen();
    BeginUpdate();
    try {
        // Held while files are selected and released at the end of this block, before the commit
        // in EndUpdate or the rollback.
        const std::lock_guard<std::mutex> lock(EngineLock());
        ZipSelection(context_).Run();
    } catch (...) {
        DropUpdate();
        throw;
    }
    EndUpdate();
}

// Positions of the entries whose stored name matches; unlike FindFrom, it looks at no attributes.
std::vector<std::size_t> TZipBaseArchiver::MatchingEntries(const std::string& mask) const {
    std::vector<std::size_t> found;
    const ZipEntryMask entryMask(mask, Options.Recurse);
    for (std::size_t i = 0; i < context_.Dir.Items.Count(); ++i)
        if (entryMask.Matches(context_.Dir.Items[i].StoredName))
            found.push_back(i);
    return found;
}

void TZipBaseArchiver::ChangeAttributes(const std::string& mask, ZipError notFoundError,
                                        const std::function<void(TDirItem&)>& change) {
    RequireOpen();
    // Searched before the update begins, so a mask without a match throws with nothing to undo.
    const std::vector<std::size_t> found = MatchingEntries(mask);
    if (found.empty())
        throw EZipException(notFoundError, mask);
    BeginUpdate();
    for (std::size_t i : found) {
        TDirItem& item = context_.Dir.Items[i];
        change(item);
        // An entry already changed in this update keeps its pending operation; replacing it with
        // poChangeAttr would lose that work.
        if (!item.Changed) {
            item.Changed = true;
            item.PendingOp = poChangeAttr;
        }
    }
    EndUpdate();
}

void TZipBaseArchiver::SetEntryAttributes(const std::string& Mask, std::uint32_t Attributes) {
    ChangeAttributes(Mask, ZipError::EntryToChangeNotFound, [Attributes](TDirItem& item) {
        // A folder keeps its directory bit whatever the caller passes, so it cannot turn into a
        // file.
        item.Record.ExternalAttributes = Attributes | (item.IsFolder() ? faAttr::Directory : 0);
    });
}

void TZipBaseArchiver::SetEntryInternalAttributes(const std::string& Mask, std::uint16_t Value) {
    ChangeAttributes(Mask, ZipError::EntryToMarkNotFound,
                     [Value](TDirItem& item) { item.Record.InternalAttributes = Value; });
}

// During an update the directory in memory is ahead of the file, so entries may have no data there
// yet.
void TZipBaseArchiver::RequireReadable() const {
    RequireOpen();
    if (context_.UpdateDepth > 0)
        throw EZipException(ZipError::UpdateNotEnded);
}

// Returns the first match at or after the position. On a miss the item is placed behind the last
// entry, so another NextEntry finds nothing again.
bool TZipBaseArchiver::FindFrom(std::size_t position, TZipArchiveItem& item) {
    RequireOpen();
    const ZipEntryMask mask(item.Mask, Options.Recurse);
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
    // A longer mask is cut, not refused.
    Item.Mask = Mask.substr(0, 260);
    Item.SearchAttr = SearchAttr;
    Item.Wildcard = HasWildcards(Item.Mask);
    return FindFrom(0, Item);
}

// The item carries mask, attributes and position of the search, so it must come from FirstEntry.
bool TZipBaseArchiver::NextEntry(TZipArchiveItem& Item) {
    return FindFrom(Item.Position + 1, Item);
}

std::size_t TZipBaseArchiver::EntryNamed(const std::string& name, bool recurse,
                                         ZipError notFoundError) {
    // The entry of exactly that name first: the mask would also take a case variant.
    if (const std::optional<std::size_t> exact = context_.Dir.Items.Find(name))
        return *exact;
    // FindFrom reads Options.Recurse, so the caller's choice is set for this one search and put
    // back before a miss is reported.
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
    RequireReadable();
    ZipReadRun(context_, poExtract).Run(Mask, SearchAttr);
}

void TZipBaseArchiver::TestMatching(const std::string& Mask, std::uint32_t SearchAttr) {
    RequireReadable();
    ZipReadRun(context_, poTest).Run(Mask, SearchAttr);
}

void TZipBaseArchiver::ExtractEntryToStream(const std::string& Name, Stream& Stream) {
    RequireReadable();
    const TDirItem item =
        context_.Dir.Items[EntryNamed(Name, false, ZipError::EntryToExtractNotFound)];
    ZipEntryReader(context_).Read(item, Stream, nullptr, true);
}

// Goes from cheap to costly: an entry without encryption accepts any password, one that cannot be
// decoded none. Then the stored check value is compared, and only if it matches is the whole entry
// read into a sink.
bool TZipBaseArchiver::CheckEntryPassword(const std::string& Name, const std::string& Password) {
    RequireOpen();
    const TDirItem item =
        context_.Dir.Items[EntryNamed(Name, Options.Recurse, ZipError::EntryToCheckNotFound)];
    if (!item.IsEncrypted())
        return true;
    if (!IsDecodable(item))
        return false;
    ZipEntryReader reader(context_);
    if (!reader.CheckByteMatches(item, Password))
        return false;
    // A matching check byte can be chance (1 in 256, an AES verifier 1 in 65536): only
    // data that verifies is proof.
    const std::string saved = this->Password;
    // Read takes no password, so the candidate stands in for the archiver's own until the read is
    // over.
    this->Password = Password;
    bool verified = false;
    try {
        DiscardStream sink;
        verified = reader.Read(item, sink, nullptr, false) == ZipEntryReader::Result::Verified;
    } catch (const EZipException&) {
        // Data that does not verify: the password is not proven.
    }
    this->Password = saved;
    return verified;
}

// The quick test alone, without reading the data: a mismatch rules a password out, a match does
// not prove it. CheckEntryPassword gives the proof.
bool TZipBaseArchiver::AesVerifierMatches(const std::string& Name, const std::string& Password) {
    RequireOpen();
    const TDirItem item =
        context_.Dir.Items[EntryNamed(Name, Options.Recurse, ZipError::EntryToCheckNotFound)];
    return item.UsesAes() && IsDecodable(item) &&
           ZipEntryReader(context_).CheckByteMatches(item, Password);
}

// The exception is returned and not thrown, so the caller decides whether a cut-off last entry
// counts as an error.
std::optional<EZipException> TZipBaseArchiver::LostLastEntry() const {
    if (!context_.Dir.CutHeaderAt)
        return std::nullopt;
    return EZipException(ZipError::HeaderCutShort, std::to_string(*context_.Dir.CutHeaderAt));
}

bool TZipBaseArchiver::CheckArchive() {
    return ZipRebuild(context_).Check();
}

std::size_t TZipBaseArchiver::Rebuild(const std::string& Target) {
    return ZipRebuild(context_).Rebuild(Target);
}

std::size_t TZipBaseArchiver::RebuildInto(Stream& Target, const std::string& TargetName) {
    return ZipRebuild(context_).RebuildInto(Target, TargetName);
}

} // namespace vst
