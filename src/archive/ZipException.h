#pragma once

#include <stdexcept>
#include <string>

namespace vst {

// The engine's native error numbers, named after what failed. The values are the numbers
// in every message users and peers see: they never change.
enum class ZipError : int {
    InvalidCompressionMode = 5,
    NoOldCopy = 7, // a commit finds no old copy of an unchanged entry
    DataNotVerified = 8,
    OpenWithoutName = 9,
    OpenModeWithoutName = 10,
    ArchiveNotFound = 12,
    NotOpen = 13,
    EntryToExtractNotFound = 15,
    CannotCreateFile = 19,
    CannotCreateFolder = 20,
    UpdateNotEnded = 26,
    EntryToChangeNotFound = 31,
    ReadOnly = 32,
    CannotOpenSource = 33,
    SourceCutShort = 34,
    NoEntryFound = 35,
    CannotCreateTarget = 36,
    ArchiveStillOpen = 37,
    EntryToMarkNotFound = 38,
    Zip64EndRecordMissing = 40,
    Zip64NeededByData = 41,
    EntryToCheckNotFound = 42,
    Zip64NeededBySource = 43,
    WriteFailed = 46,
    ArchiveDamaged = 48,
    Deflate64 = 55,
    SizesPastEnd = 57,
    PartlyRecovered = 60,
    CannotWrite = 61,
    UnsupportedMethod = 62,
    UnknownAes = 63,
    PasswordNeeded = 64,
    DirectoryDamaged = 65,
    SymbolicLinkInPath = 66,
    EntryUnreadable = 67,
    AesAuthenticationFailed = 68,
    EntryCutShort = 69,
    EntryOverlaps = 70,
    HeaderCutShort = 71,
    DotDotInName = 80,
    LinkTargetTooLong = 81,
    EntryInOtherPart = 82,
    Stopped = 90,
};

// The engine's error: ErrorCode indexes the message table, NativeError is the detailed
// number that selects the message. what() is the message, " - Native error: " and the
// native number in five digits.
class EZipException : public std::runtime_error {
public:
    // Fills the message's placeholders in order ("%s" with text, "%d" with numbers).
    explicit EZipException(ZipError error, const std::string& arg1 = {},
                           const std::string& arg2 = {});

    int ErrorCode;
    int NativeError;
    // The table text with its placeholders filled, without the native number.
    std::string ErrorMessage;
};

// The archive being written cannot grow: its file system is full (or the file may not grow
// larger). A failure of the whole write, not of one entry: it is not offered to
// OnProcessFileFailure, and the update is rolled back. what() names the file and the reason.
class ZipArchiveFullError : public std::runtime_error {
public:
    ZipArchiveFullError(const std::string& fileName, int systemError);
};

// The ErrorCode a native number belongs to (0 when it has no row).
int ZipErrorCodeOf(int nativeError);

} // namespace vst
