/*
 * Checks that an error number is turned into the right message and class code. Each row builds an
 * exception from a number and up to two arguments and compares both codes and the full text, so
 * any change of wording shows up here.
 */
#include "ZipException.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

// native is the number shown to users and code the coarser one from the table; 33, for example,
// maps to 12. The arguments fill the places in the message, and are empty where it has none.
struct ErrorCase {
    int native;
    const char* arg1;
    const char* arg2;
    int code;
    const char* what;
};

TEST(ZipException, MessagesAndCodesFollowTheTable) {
    // The number at the end is padded to five digits, and 99, which has no entry of its own, falls
    // back to code 0 and "Unknown error".
    const ErrorCase cases[] = {
        {5, "", "", 2,
         "Invalid compression mode. Mode must be in [0-9] range - Native error: 00005"},
        {7, "", "", 1, "Index out of bounds - Native error: 00007"},
        {9, "", "", 5, "File name is blank. Specify appropriate file name - Native error: 00009"},
        {12, "/a/b.zip", "", 6, "File \"/a/b.zip\" not found - Native error: 00012"},
        {13, "", "", 7, "Archive is not open - Native error: 00013"},
        {32, "", "", 16, "File is open in read-only mode - Native error: 00032"},
        {33, "/x/y", "", 12, "Cannot open file \"/x/y\" - Native error: 00033"},
        {34, "100", "40", 17,
         "Invalid compressed size, rfs.size = 100, count = 40 - Native error: 00034"},
        {37, "", "", 20,
         "Archive is open. You should close it beore performing this operation. - Native error: "
         "00037"},
        {43, "/big", "", 23,
         "Cannot compress file '/big'. Zip64 mode is not enabled - Native error: 00043"},
        {46, "", "", 25, "Write to stream error - Native error: 00046"},
        {99, "", "", 0, "Unknown error - Native error: 00099"},
    };
    for (const ErrorCase& c : cases) {
        // By number: the table is read by the numbers users see, also those without a name.
        const EZipException e(static_cast<ZipError>(c.native), c.arg1, c.arg2);
        EXPECT_EQ(e.ErrorCode, c.code) << c.native;
        EXPECT_EQ(e.NativeError, c.native);
        EXPECT_STREQ(e.what(), c.what);
    }
}

} // namespace
} // namespace vst
