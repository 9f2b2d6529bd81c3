/*
 * Checks how raw entry names are turned into text and how a modification time is taken from the
 * extra fields of an entry. The tests are tables of input and expected output; ntfsData and bytes
 * build the extra fields for the time table.
 */
#include "ZipNames.h"
#include "Utf8Text.h"
#include "ZipRecords.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

// Bytes that are not UTF-8 cannot reach a terminal either: each shows as "\xHH".
TEST(PrintableText, EscapesBytesThatAreNotUtf8) {
    // The last row is valid UTF-8 and is escaped all the same, because it holds control characters
    // (ESC and BEL). The euro sign passes unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xe9.txt", "caf\\xe9.txt"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc2", "\\xc2"}, // a sequence cut short
        {"ok \xe2\x82\xac", "ok \xe2\x82\xac"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
    };
    for (const auto& [raw, shown] : cases)
        EXPECT_EQ(PrintableText(raw), shown) << raw;
}

TEST(DisplayName, NamesThatAreNotUtf8ReadAsCp437) {
    // A lone 0x82 is not valid UTF-8 and is é in code page 437. The second name is valid UTF-8
    // already and stays as it is.
    EXPECT_EQ(DisplayName("caf\x82.txt"), "caf\xc3\xa9.txt");
    EXPECT_EQ(DisplayName("café.txt"), "café.txt");
}

std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> list) {
    return list;
}

// 2024-03-05T10:20:30Z as FILETIME, with 1234567 hundreds of nanoseconds.
std::vector<std::uint8_t> ntfsData(std::uint16_t attributeTag = 1) {
    // FILETIME counts 100 ns steps from 1601, which is 11644473600 seconds before 1970. The added
    // 1234567 steps are the 123456700 ns expected below.
    const std::uint64_t filetime = (1709634030ull + 11644473600ull) * 10000000ull + 1234567;
    std::vector<std::uint8_t> data;
    ByteWriter w(data);
    // Four reserved bytes, the attribute tag, the size 24 and three times of 8 bytes each: 32
    // bytes in all.
    w.U32(0);
    w.U16(attributeTag);
    w.U16(24);
    for (int i = 0; i < 3; ++i)
        w.U64(filetime);
    return data;
}

struct TimeCase {
    const char* title;
    ExtraField extra;
    std::optional<timespec> expected;
};

TEST(ExtraModTime, NtfsBeforeExtendedTimestampBeforeNothing) {
    // Bit 0 of the first byte says that a modification time follows. EE F1 E6 65 is little-endian
    // for 0x65E6F1EE, or 1709634030. The next field sets bit 1 instead, the access time, which
    // must not be taken for it.
    const std::vector<std::uint8_t> extended = bytes({1, 0xEE, 0xF1, 0xE6, 0x65}); // 1709634030
    const std::vector<std::uint8_t> noModTime = bytes({2, 0xEE, 0xF1, 0xE6, 0x65});
    std::vector<std::uint8_t> cutNtfs = ntfsData();
    // Leaves the 8 bytes ahead of the times and only half of the first time.
    cutNtfs.resize(12);
    const TimeCase cases[] = {
        {"none", {}, std::nullopt},
        {"extended", {{0x5455, extended}}, timespec{1709634030, 0}},
        {"ntfs", {{0x000A, ntfsData()}}, timespec{1709634030, 123456700}},
        {"both, ntfs wins",
         {{0x5455, extended}, {0x000A, ntfsData()}},
         timespec{1709634030, 123456700}},
        {"extended without its time", {{0x5455, noModTime}}, std::nullopt},
        {"ntfs cut short, extended stands",
         {{0x000A, cutNtfs}, {0x5455, extended}},
         timespec{1709634030, 0}},
        {"ntfs without the times attribute", {{0x000A, ntfsData(2)}}, std::nullopt},
    };
    for (const TimeCase& c : cases) {
        const std::optional<timespec> found = ExtraModTime(c.extra);
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.title;
        if (found) {
            EXPECT_EQ(found->tv_sec, c.expected->tv_sec) << c.title;
            EXPECT_EQ(found->tv_nsec, c.expected->tv_nsec) << c.title;
        }
    }
}

} // namespace
} // namespace vst
