#include "ZipDirectory.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

TDirItem named(const std::string& name) {
    TDirItem item;
    item.StoredName = name;
    return item;
}

// Two names that differ only in case are two files: each is found only as spelled.
TEST(ZipDirectory, NamesAreFoundOnlyAsSpelled) {
    TZipDirArray dir;
    dir.Append(named("home/Ann/Report.doc"));
    dir.Append(named("home/ann/report.doc"));
    dir.Append(named("home/ann/other.txt"));
    EXPECT_EQ(dir.Find("home/Ann/Report.doc"), 0u);
    EXPECT_EQ(dir.Find("home/ann/report.doc"), 1u);
    EXPECT_EQ(dir.Find("home/ann/other.txt"), 2u);
    EXPECT_FALSE(dir.Find("HOME/ANN/report.DOC"));
    EXPECT_FALSE(dir.Find("home/ann/missing"));
}

TEST(ZipDirectory, IndexSurvivesRemovalsAndGrowthPastFiveTimesItsBuckets) {
    TZipDirArray dir;
    for (int i = 0; i < 6000; ++i)
        dir.Append(named("f" + std::to_string(i)));
    EXPECT_EQ(dir.Find("f5999"), 5999u);
    dir.RemoveAt(10);
    EXPECT_EQ(dir.Find("f11"), 10u);
    EXPECT_FALSE(dir.Find("f10"));
    for (int i = 6000; i < 12000; ++i)
        dir.Append(named("f" + std::to_string(i)));
    EXPECT_EQ(dir.Find("f11999"), 11998u);
}

TEST(ZipDirectory, HashRotatesAndXorsUpperCaseBytes) {
    // h = rotl(h, 2) ^ byte over "AB": (0x41 << 2) ^ 0x42
    EXPECT_EQ(TZipDirArray::HashName("ab"), (0x41u << 2) ^ 0x42u);
    EXPECT_EQ(TZipDirArray::HashName("ab"), TZipDirArray::HashName("AB"));
}

TEST(ZipDirectory, SaturatedFieldsGoToTheZip64Block) {
    TZipDirManager dir;
    TDirItem item = named("big");
    item.SetUnpackedSize(5ull << 30);
    item.SetPackedSize(100);
    item.SetHeaderOffset(0x1'0000'0000ull);
    EXPECT_TRUE(item.NeedsZip64);
    EXPECT_EQ(item.Record.UnpackedSize, 0xFFFFFFFFu);
    EXPECT_EQ(item.Record.PackedSize, 100u);
    dir.Items.Append(item);
    const std::vector<std::uint8_t> bytes = dir.BuildCentralDirectory(0x1'2000'0000ull);
    // Central record, name, extra: tag 1, size 16, uncompressed size, header offset.
    ByteReader in(bytes.data() + kCentralRecordSize + 3, 20);
    EXPECT_EQ(in.U16(), 1);
    EXPECT_EQ(in.U16(), 16);
    EXPECT_EQ(in.U64(), 5ull << 30);
    EXPECT_EQ(in.U64(), 0x1'0000'0000ull);
    // Past 4 GiB: Zip64 end record and locator before the end record.
    ASSERT_TRUE(dir.Zip64EndRecord);
    EXPECT_EQ(dir.EndRecord.CentralDirOffset, 0xFFFFFFFFu);
    EXPECT_EQ(bytes.size(), kCentralRecordSize + 3 + 20 + kZip64EndRecordSize + kZip64LocatorSize +
                                kEndRecordSize);
}

} // namespace
} // namespace vst
