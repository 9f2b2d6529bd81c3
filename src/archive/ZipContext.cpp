/*
 * Turns a path, or a stream given a name, into a directory entry ready for writing, and passes
 * failures and progress on to the archiver's events. MakeEntry works out the stored name and
 * attributes, lets OnStoreFile see them, checks the overwrite mode against an entry of the same
 * name, then fills the record and puts it in Dir as an add or an update. No data is read or
 * compressed here: the entry only carries its source path, size, mode and password. The reporting
 * methods start from a default answer, which stands when no handler is set.
 */
#include "ZipContext.h"

#include "Utf8Text.h"
#include "ZipArchiver.h"
#include "ZipPaths.h"

#include <ctime>

namespace vst {
namespace {

// AE-2: method 99 with the data's method in the AES field, and no CRC-32 to leak.
void useAes(TDirItem& item) {
    // The AES block must take the method before the next line replaces it. The assignment also
    // drops blocks already in the list, so other blocks are appended afterwards.
    item.ExtraBlocks = {MakeAesBlock({.Method = item.Record.Method})};
    item.Record.Method = kMethodAes;
    item.Record.Crc32 = 0;
}

// Date in the high half and time in the low, so a plain integer comparison orders by date first: 1
// January 2024, 12:00 is 0x5821 and 0x6000, giving 0x58216000.
std::uint32_t dosStamp(DosDateTime dos) {
    return std::uint32_t(dos.Date) << 16 | dos.Time;
}

} // namespace

void SetFolderFields(TDirItem& item) {
    item.Record.Method = kMethodStored;
    item.Record.Crc32 = 0;
    // Of the old flags only the UTF-8 one survives, which also clears the encryption flag.
    item.Record.Flags = kFlagFolder | (item.Record.Flags & kFlagUtf8);
    item.EntryMode = 0;
    item.EntryPassword.clear();
    item.ExtraBlocks.Clear();
}

std::optional<std::size_t> ZipContext::MakeEntry(const std::string& path,
                                                 const std::string& baseFolder,
                                                 const std::optional<DiskEntry>& disk) {
    const TZipOptions& options = Archiver.Options;
    // Without a disk entry, only a trailing slash marks a folder.
    const bool folder = disk ? disk->IsFolder : !path.empty() && path.back() == '/';
    std::string name = StoredNameOf(path, baseFolder, options.StorePath, folder);
    std::uint32_t attributes = disk     ? disk->Attributes
                               : folder ? faAttr::Directory
                                        : faAttr::Archive;
    std::string comment;
    // Runs before the lookup and the record, so both use the name as it stands after the handler.
    if (Archiver.OnStoreFile)
        Archiver.OnStoreFile(Archiver, name, attributes, comment, path);

    const DosDateTime stamp = ToDosDateTime(disk && !folder ? disk->ModTime : std::time(nullptr));
    // Exactly as spelled: names that differ only in case are two files, both kept.
    const std::optional<std::size_t> existing = Dir.Items.Find(name);
    if (existing) {
        const std::uint32_t old =
            dosStamp({Dir.Items[*existing].Record.ModTime, Dir.Items[*existing].Record.ModDate});
        bool confirm = true;
        switch (options.OverwriteMode) {
        case omAlways:
            break;
        case omNever:
            return std::nullopt;
        case omIfNewer:
            // Both comparisons are strict, so equal stamps keep the existing entry. DOS times
            // count in steps of two seconds, so a change within the same step looks equal.
            confirm = dosStamp(stamp) > old;
            break;
        case omIfOlder:
            confirm = dosStamp(stamp) < old;
            break;
        case omPrompt:
            // With no handler confirm stays true and the entry is replaced.
            if (Archiver.OnConfirmOverwrite)
                Archiver.OnConfirmOverwrite(Archiver, path, name, confirm);
            break;
        }
        if (!confirm)
            return std::nullopt;
    }

    const std::string& password = Archiver.Password;
    TDirItem item;
    CentralRecord& r = item.Record;
    // The high byte names the host system, which tells readers how to interpret the external
    // attributes.
    r.VersionMadeBy = kHostUnix << 8 | kVersionDefault;
    r.VersionNeeded = kVersionDefault;
    r.Method = CompressionMode == 0 ? kMethodStored : kMethodDeflated;
    r.Flags = password.empty() ? 0 : kFlagEncrypted;
    r.ModTime = stamp.Time;
    r.ModDate = stamp.Date;
    r.Crc32 = kSaturated32;
    r.ExternalAttributes = attributes;
    item.StoredName = name;
    item.Comment = comment;
    r.NameLength = static_cast<std::uint16_t>(name.size());
    r.CommentLength = static_cast<std::uint16_t>(comment.size());
    item.Changed = true;
    item.EntryPassword = password;
    item.SourcePath = path;
    item.SourceSize = disk ? disk->Size : 0;
    item.EntryMode = CompressionMode;
    // Must precede the time blocks below, since either branch would discard them. Asks the item,
    // because the folder variable was fixed before OnStoreFile ran.
    if (item.IsFolder())
        SetFolderFields(item);
    else if (!password.empty() && Archiver.Encryption == ZipEncryption::Aes256)
        useAes(item);
    // A disk entry keeps its exact time, a folder's too, whose DOS time is the backup's.
    if (disk)
        item.ExtraBlocks.Append(MakeTimeBlocks({disk->ModTime, disk->ModTimeNs}));
    // Bit 11: the name is UTF-8. Names that are not valid UTF-8 go out as raw bytes.
    if (!IsPlainAscii(name) && IsValidUtf8(name))
        r.Flags |= kFlagUtf8;

    if (existing) {
        item.PendingOp = poUpdate;
        // Replaced in place, so the entry keeps its index and the others keep theirs.
        Dir.Items[*existing] = std::move(item);
        return existing;
    }
    item.PendingOp = poAdd;
    return Dir.Items.Append(std::move(item));
}

// The event takes precedence over the prompt; with neither, the failure is ignored.
TZipAction ZipContext::AskFailure(const std::string& name, TZipProcessOperation operation,
                                  const EZipException& error) {
    TZipAction action = fxaIgnore;
    const ZipFailurePrompt& prompt = TZipBaseArchiver::FailurePrompt();
    if (Archiver.OnProcessFileFailure) {
        Archiver.OnProcessFileFailure(Archiver, name, operation, error.NativeError, error.ErrorCode,
                                      error.ErrorMessage, action);
    } else if (prompt) {
        action = prompt(error.ErrorMessage + ". File processing error, possibly disk is full");
    }
    return action;
}

bool ZipContext::FileProgress(const std::string& name, double progress,
                              TZipProcessOperation operation, TZipProgressPhase phase) {
    // Stays false without a handler, so work goes on.
    bool cancel = false;
    if (Archiver.OnFileProgress)
        Archiver.OnFileProgress(Archiver, name, progress, operation, phase, cancel);
    return cancel;
}

bool ZipContext::OverallProgress(double progress, TZipProcessOperation operation,
                                 TZipProgressPhase phase) {
    bool cancel = false;
    if (Archiver.OnOverallProgress)
        Archiver.OnOverallProgress(Archiver, progress, operation, phase, cancel);
    return cancel;
}

} // namespace vst
