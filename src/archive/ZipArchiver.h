#pragma once

#include "ZipAes.h"
#include "ZipContext.h"
#include "ZipCrypt.h"
#include "ZipDeflate.h"
#include "ZipDirectory.h"
#include "ZipDiskFile.h"
#include "ZipException.h"
#include "ZipSearch.h"
#include "ZipStream.h"
#include "ZipTypes.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vst {

class TZipBaseArchiver;

using ZipFileProgressEvent = std::function<void(
    TZipBaseArchiver& Sender, const std::string& FileName, double Progress,
    TZipProcessOperation Operation, TZipProgressPhase ProgressPhase, bool& Cancel)>;
using ZipOverallProgressEvent =
    std::function<void(TZipBaseArchiver& Sender, double Progress, TZipProcessOperation Operation,
                       TZipProgressPhase ProgressPhase, bool& Cancel)>;
using ZipProcessFileFailureEvent = std::function<void(
    TZipBaseArchiver& Sender, const std::string& FileName, TZipProcessOperation Operation,
    int NativeError, int ErrorCode, const std::string& ErrorMessage, TZipAction& Action)>;
using ZipConfirmProcessFileEvent =
    std::function<void(TZipBaseArchiver& Sender, const std::string& FileName,
                       TZipProcessOperation Operation, bool& Confirm)>;
using ZipPasswordEvent = std::function<void(TZipBaseArchiver& Sender, const std::string& FileName,
                                            std::string& NewPassword, bool& SkipFile)>;
using ZipExtractFileEvent =
    std::function<void(TZipBaseArchiver& Sender, std::string& FileName, std::uint32_t& FileAttr,
                       const std::string& Comment)>;
using ZipStoreFileEvent =
    std::function<void(TZipBaseArchiver& Sender, std::string& FileName, std::uint32_t& FileAttr,
                       std::string& Comment, const std::string& OriginalFileName)>;
using ZipConfirmOverwriteEvent =
    std::function<void(TZipBaseArchiver& Sender, const std::string& SourceFileName,
                       std::string& DestFileName, bool& Confirm)>;
using ZipNotifyEvent = std::function<void(TZipBaseArchiver& Sender)>;

// What the walk of AddMatching could not use (ZipSelectionProblem); the walk goes on.
using ZipSelectionProblemEvent =
    std::function<void(TZipBaseArchiver& Sender, ZipSelectionProblem Problem,
                       const std::string& Path, int NativeError)>;

// Asks the user about a failed entry when no OnProcessFileFailure handler is assigned;
// the text is "<message>. File processing error, possibly disk is full".
using ZipFailurePrompt = std::function<TZipAction(const std::string& Text)>;

// The archive engine. Names and events use "/" separators, as Linux paths do; text is UTF-8.
class TZipBaseArchiver {
public:
    TZipBaseArchiver() = default;
    virtual ~TZipBaseArchiver();
    TZipBaseArchiver(const TZipBaseArchiver&) = delete;
    TZipBaseArchiver& operator=(const TZipBaseArchiver&) = delete;

    std::string FileName;
    std::string BaseDir;
    std::string TempDir;
    std::string Password;
    // How entries added with a Password are encrypted; reading finds out per entry.
    ZipEncryption Encryption = ZipEncryption::Traditional;
    TZipOptions Options;
    std::vector<std::string> FileMasks;
    std::vector<std::string> ExclusionMasks;
    bool ExtractCorruptedFiles = false;
    TZipSpanningMode SpanningMode = smNone;
    bool RecoverOnOpen = true;
    // Source of the ten random bytes of each encryption header and of each AES salt.
    RandomByteSource RandomSource = SystemRandomSource();
    // Threads that read and compress ahead of the commit's writer; 0 = one per core,
    // 1 = everything on the calling thread. The archive is the same for every count.
    unsigned CompressionThreads = 1;
    // Data to compress that each compressing thread beyond the first needs: on a few MB,
    // as in many tiny files, hand-offs cost more than the threads gain. 0: the threads
    // whatever the data.
    std::uint64_t CompressionThreadBytes = 32u << 20;
    // Threads that decode entries ahead of ExtractMatching and TestMatching; 0 = one per
    // core, 1 = everything on the calling thread. Events and files are the same for every count.
    unsigned ReadingThreads = 1;
    // Data to decode that each reading thread beyond the first needs: a few MB spread over
    // threads cost more in hand-offs than they gain. 0: the threads whatever the data.
    std::uint64_t ReadingThreadBytes = 32u << 20;

    TZipCompressionLevel CompressionLevel() const { return context_.CompressionLevel; }
    void SetCompressionLevel(TZipCompressionLevel level);
    int CompressionMode() const { return context_.CompressionMode; }
    // Raises InvalidCompressionMode above 9 and keeps the previous mode.
    void SetCompressionMode(int mode);

    ZipFileProgressEvent OnFileProgress;
    ZipOverallProgressEvent OnOverallProgress;
    ZipProcessFileFailureEvent OnProcessFileFailure;
    ZipConfirmProcessFileEvent OnConfirmProcessFile;
    ZipPasswordEvent OnPassword;
    ZipExtractFileEvent OnExtractFile;
    ZipStoreFileEvent OnStoreFile;
    ZipConfirmOverwriteEvent OnConfirmOverwrite;
    ZipNotifyEvent AfterOpen;
    ZipSelectionProblemEvent OnSelectionProblem;

    void Open();
    void Open(ZipOpenMode mode);
    void EnsureOpen();
    void Close();
    void BeginUpdate();
    void EndUpdate();

    // Time 0 means now. The data is copied before the call returns.
    void AddEntryFromStream(const std::string& Name, Stream& Source, std::time_t Time,
                            std::uint32_t Attributes);
    void SetEntryAttributes(const std::string& Mask, std::uint32_t Attributes);
    void SetEntryInternalAttributes(const std::string& Mask, std::uint16_t Value);
    // Adds what FileMasks select, less ExclusionMasks, in one update.
    void AddMatching();

    // Reading. SearchAttr: the attribute filter (the system passes 0x28BF).
    bool FirstEntry(const std::string& Mask, TZipArchiveItem& Item, std::uint32_t SearchAttr);
    bool NextEntry(TZipArchiveItem& Item);
    // Entries go below BaseDir ("/" when empty) or where OnExtractFile puts them.
    void ExtractMatching(const std::string& Mask, std::uint32_t SearchAttr);
    void TestMatching(const std::string& Mask, std::uint32_t SearchAttr);
    bool CheckEntryPassword(const std::string& Name, const std::string& Password);
    // Whether Password passes the 16-bit verifier of the AES entry Name: then it is the
    // right one but by a 1-in-65,536 chance, also when the data fails its authentication.
    // False for other entries, whose one check byte proves too little.
    bool AesVerifierMatches(const std::string& Name, const std::string& Password);
    void ExtractEntryToStream(const std::string& Name, Stream& Stream);

    // Damaged archives: whether FileName reads as an archive (needs it closed), and a new
    // archive at Target from what can be read of it (Target may be FileName itself; it is
    // replaced only by a complete rebuild). Returns how many entries were salvaged with
    // errors or left out; each is also reported through OnProcessFileFailure.
    bool CheckArchive();
    std::size_t Rebuild(const std::string& Target);
    // The same into a stream, which TargetName names in write failures.
    std::size_t RebuildInto(Stream& Target, const std::string& TargetName);
    // Whether the open archive's directory was made by scanning for local headers.
    bool DirectoryRecovered() const { return context_.Dir.Recovered; }
    // The failure of an entry lost with the end of a scanned file, if there is one: it has
    // no name, so it is reported under the archive's.
    std::optional<EZipException> LostLastEntry() const;

    bool IsOpen() const { return context_.File != nullptr; }
    ZipOpenMode OpenMode() const { return context_.OpenMode; }
    int UpdateDepth() const { return context_.UpdateDepth; }
    const TZipDirArray& Directory() const { return context_.Dir.Items; }
    const std::string& ArchiveComment() const { return context_.Dir.ArchiveComment; }
    std::uint64_t DataAhead() const { return context_.Dir.DataAhead; }

    // Held for a whole file selection, extraction run or test run, by every engine object.
    static std::mutex& EngineLock();
    static void SetFailurePrompt(ZipFailurePrompt prompt);
    static const ZipFailurePrompt& FailurePrompt();

protected:
    TZip64Mode Zip64Mode = zmDisabled;

private:
    void RequireOpen() const;
    // Reading needs an open archive and no open update.
    void RequireReadable() const;
    // The first entry from position on that the item's search state matches.
    bool FindFrom(std::size_t position, TZipArchiveItem& item);
    // The entry a name finds as FirstEntry does (with recursion as given), or native error.
    std::size_t EntryNamed(const std::string& name, bool recurse, ZipError notFoundError);
    // Leaves an update without committing it: the directory is as before the update.
    void DropUpdate();
    void Commit();
    std::vector<std::size_t> MatchingEntries(const std::string& mask) const;
    // Gives every entry matching mask a change of attributes in one update.
    void ChangeAttributes(const std::string& mask, ZipError notFoundError,
                          const std::function<void(TDirItem&)>& change);

    ZipContext context_{*this};
};

// A thread count as the engine's settings give it: 0 means one per core.
unsigned ResolveThreadCount(unsigned wanted);

// The engine with the record signatures of APPNOTE; starts with Zip64 disabled.
class TZipArchiver : public TZipBaseArchiver {
public:
    using TZipBaseArchiver::Zip64Mode;
};

} // namespace vst
