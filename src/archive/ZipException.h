#pragma once

#include <stdexcept>
#include <string>

namespace vst {

// The engine's error: ErrorCode indexes the message table, NativeError is the detailed
// number that selects the message. what() is the message, " - Native error: " and the
// native number in five digits.
class EZipException : public std::runtime_error {
public:
    // Fills the message's placeholders in order ("%s" with text, "%d" with numbers).
    explicit EZipException(int nativeError, const std::string& arg1 = {},
                           const std::string& arg2 = {});

    int ErrorCode;
    int NativeError;
    // The table text with its placeholders filled, without the native number.
    std::string ErrorMessage;
};

// The archive being written cannot grow: its file system is full (or the file may not grow
// larger). A failure of the whole write, not of one entry: it is not offered to
// OnProcessFileFailure, and the update is rolled back. what() names the file and the reason.
class EZipArchiveFull : public std::runtime_error {
public:
    EZipArchiveFull(const std::string& fileName, int systemError);
};

// The ErrorCode a native number belongs to (0 when it has no row).
int ZipErrorCodeOf(int nativeError);

} // namespace vst
