/*
 * Turns native error numbers into the exceptions and messages of the engine. A single table,
 * kErrors, maps several native numbers to one public code and one text. The EZipException
 * constructor looks its number up through rowOf, fills the text's placeholders and stores the
 * result with and without the native number. ZipArchiveFullError bypasses the table and takes its
 * reason from the system.
 */
#include "ZipException.h"

#include <cstring>

#include <cstdio>
#include <initializer_list>

namespace vst {
namespace {

// Must stay an aggregate: the lists' backing arrays then live as long as kErrors, whereas lists
// passed through a constructor would be left dangling.
struct ErrorRow {
    int Code;
    std::initializer_list<int> Natives;
    const char* Text;
};

// Rows are searched by native number, not indexed by Code, whose values have gaps. A native number
// belongs in one row, as the first match wins, and a new ZipError value needs a row here to get a
// text. A text can use at most two placeholders.
const ErrorRow kErrors[] = {
    {1, {1, 2, 3, 4, 7, 16}, "Index out of bounds"},
    {2, {5}, "Invalid compression mode. Mode must be in [0-9] range"},
    {4, {8}, "Invalid size or check sum of file or unsupported compression format"},
    {5, {9, 10}, "File name is blank. Specify appropriate file name"},
    {6, {12, 15, 31, 38, 42}, "File \"%s\" not found"},
    {7, {13}, "Archive is not open"},
    {9, {19}, "Cannot create file \"%s\""},
    {10, {20}, "Cannot create directory \"%s\""},
    {12, {33}, "Cannot open file \"%s\""},
    {13, {26}, "Cannot proceed when update is not ended. Preceding EndUpdate call is required."},
    {16, {32}, "File is open in read-only mode"},
    {17, {34}, "Invalid compressed size, rfs.size = %d, count = %d"},
    {18, {35}, "Invalid archive file."},
    {19,
     {36},
     "Cannot create output file. Probably file is locked by another process. FileName = '%s'."},
    {20, {37}, "Archive is open. You should close it beore performing this operation."},
    {22, {40}, "Cannot find Zip64 directory end record"},
    {23, {41, 43}, "Cannot compress file '%s'. Zip64 mode is not enabled"},
    {25, {46}, "Write to stream error"},
    {27, {48, 57}, "Archive is damaged. Open failed"},
    {32, {55}, "Deflate64 compression method is not supported"},
    {34, {58, 59}, "Hashed list of file names is invalid"},
    // Reading and repairing the archives of other tools.
    {35,
     {60},
     "Partly recovered: %s bytes kept under the entry's own CRC-32 or authentication code, "
     "so it still fails every test"},
    {36, {61}, "Cannot write \"%s\": %s"},
    {37, {62}, "compression method %s is not supported"},
    {38, {63}, "Unknown kind of AES encryption"},
    {39, {64}, "A password is needed"},
    {40, {65}, "The archive's directory is damaged; repair can rebuild it"},
    {41, {66}, "Not extracted: \"%s\" is a symbolic link"},
    {42, {67}, "The entry cannot be read or copied: %s"},
    {43,
     {68},
     "AES authentication failed: the data was altered or damaged, or the password is wrong"},
    {44, {69}, "The archive ends inside this entry: its data is cut short"},
    {45, {70}, "Refused: its data overlaps another entry or the directory (possible zip bomb)"},
    {46,
     {71},
     "The archive ends inside the header of an entry at byte %s: that entry is lost, name "
     "and all"},
    // Entries that cannot be extracted, said as what they are.
    {50,
     {80},
     "Not extracted: \"%s\" has a \"..\" component and would land outside the target folder"},
    {51,
     {81},
     "Not extracted: the link target of \"%s\" is %d bytes long; a link holds at most 4095"},
    {52,
     {82},
     "The entry begins in part \"%s\" of a split archive, which is not read; join the parts "
     "into one archive first (zip -s 0)"},
    // A progress handler asked a repair to stop.
    {53, {90}, "The operation was stopped"},
};

const ErrorRow* rowOf(int nativeError) {
    for (const ErrorRow& row : kErrors)
        for (int n : row.Natives)
            if (n == nativeError)
                return &row;
    // Not an error in itself: callers then fall back to "Unknown error" and code 0.
    return nullptr;
}

// Puts the arguments in by position, whether the mark is %s or %d: SourceCutShort with "500" and
// "300" gives "rfs.size = 500, count = 300". An omitted argument is empty, so its mark simply
// vanishes, and a third mark would stay as written.
std::string fill(const char* text, const std::string& arg1, const std::string& arg2) {
    std::string out;
    const std::string* args[] = {&arg1, &arg2};
    std::size_t next = 0;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next < 2) {
            // Arguments go straight to the output and are not scanned again, so a file name
            // containing "%s" comes through unchanged.
            out += *args[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string messageOf(int nativeError, const std::string& arg1, const std::string& arg2) {
    const ErrorRow* row = rowOf(nativeError);
    return fill(row ? row->Text : "Unknown error", arg1, arg2);
}

std::string fullMessage(const std::string& message, int nativeError) {
    char number[16];
    // Pads to five digits, so 13 ends the message as "Native error: 00013"; 16 bytes hold even the
    // longest int.
    std::snprintf(number, sizeof number, "%05d", nativeError);
    return message + " - Native error: " + number;
}

} // namespace

// Derives from std::runtime_error directly, so a handler for EZipException does not catch it as
// the failure of one entry.
ZipArchiveFullError::ZipArchiveFullError(const std::string& fileName, int systemError)
    : std::runtime_error("No room to write \"" + fileName + "\": " + std::strerror(systemError)) {}

int ZipErrorCodeOf(int nativeError) {
    const ErrorRow* row = rowOf(nativeError);
    return row ? row->Code : 0;
}

// The message is built twice because what() carries the native number and ErrorMessage does not.
// For NotOpen, ErrorCode is 7, NativeError 13 and ErrorMessage "Archive is not open".
EZipException::EZipException(ZipError error, const std::string& arg1, const std::string& arg2)
    : std::runtime_error(
          fullMessage(messageOf(static_cast<int>(error), arg1, arg2), static_cast<int>(error))),
      ErrorCode(ZipErrorCodeOf(static_cast<int>(error))), NativeError(static_cast<int>(error)),
      ErrorMessage(messageOf(static_cast<int>(error), arg1, arg2)) {}

} // namespace vst
