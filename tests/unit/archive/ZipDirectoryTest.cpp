/*
 * Checks the in-memory directory of an archive: lookup by name, the writing of the central
 * directory, and the extra fields of its entries. Lookup goes through a hash that ignores case,
 * followed by a comparison that does not. Sizes and offsets too large for 32 bits move to a Zip64
 * block when the directory is built. Extra fields are kept as raw bytes and walked as views of
 * their blocks.
 */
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
    // The first two names have the same hash, since it is taken over upper-case bytes, so only the
    // exact comparison tells them apart.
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
    // Removing an entry moves all later ones down by one, and the index must follow: f11 is now at
    // 10.
    dir.RemoveAt(10);
    EXPECT_EQ(dir.Find("f11"), 10u);
    EXPECT_FALSE(dir.Find("f10"));
    for (int i = 6000; i < 12000; ++i)
        dir.Append(named("f" + std::to_string(i)));
    // Names added after the removal carry the same shift, so f11999 is at 11998.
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
    // This size fits in 32 bits, so it stays in the record and must not appear in the Zip64 block.
    item.SetPackedSize(100);
    item.SetHeaderOffset(0x1'0000'0000ull);
    EXPECT_TRUE(item.NeedsZip64);
    EXPECT_EQ(item.Record.UnpackedSize, 0xFFFFFFFFu);
    EXPECT_EQ(item.Record.PackedSize, 100u);
    dir.Items.Append(item);
    // The argument is where the directory will start. Being past 4 GiB, it calls for the Zip64 end
    // record.
    const std::vector<std::uint8_t> bytes = dir.BuildCentralDirectory(0x1'2000'0000ull);
    // Central record, name, extra: tag 1, size 16, uncompressed size, header offset.
    ByteReader in(bytes.data() + kCentralRecordSize + 3, 20);
    EXPECT_EQ(in.U16(), 1);
    // Two values of 8 bytes: only the saturated fields are written, in a fixed order and without a
    // gap for the packed size.
    EXPECT_EQ(in.U16(), 16);
    EXPECT_EQ(in.U64(), 5ull << 30);
    EXPECT_EQ(in.U64(), 0x1'0000'0000ull);
    // Past 4 GiB: Zip64 end record and locator before the end record.
    ASSERT_TRUE(dir.Zip64EndRecord);
    // The saturated value sends a reader to the Zip64 end record for the real offset.
    EXPECT_EQ(dir.EndRecord.CentralDirOffset, 0xFFFFFFFFu);
    EXPECT_EQ(bytes.size(), kCentralRecordSize + 3 + 20 + kZip64EndRecordSize + kZip64LocatorSize +
                                kEndRecordSize);
}

std::vector<std::uint16_t> tagsOf(const ExtraField& field) {
    std::vector<std::uint16_t> tags;
    for (const ExtraBlockView block : field)
        tags.push_back(block.Tag);
    return tags;
}

// An extra field is kept as stored, so an entry written back carries the same bytes; only
// a block cut short by the field's end is written with the length that is there.
TEST(ZipDirectory, ExtraFieldKeepsItsBlocksAsStored) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stored;
        std::vector<std::uint8_t> kept;
    };
    // Each block is a tag and a length, both 16-bit little-endian, then the data: 55 54 05 00 is
    // tag 0x5455 with 5 bytes.
    const std::vector<std::uint8_t> two = {0x55, 0x54, 5, 0, 1, 2, 3, 4, 5, 0x75, 0x78, 1, 0, 9};
    const Case cases[] = {
        {"two whole blocks", two, two},
        {"last block cut short", {0x55, 0x54, 9, 0, 1, 2, 3}, {0x55, 0x54, 3, 0, 1, 2, 3}},
        {"bytes too few for a block", {0x55, 0x54, 0, 0, 7, 7, 7}, {0x55, 0x54, 0, 0}},
        {"empty", {}, {}},
    };
    // The cut block claims 9 bytes and has 3, so its length is rewritten to 3. In the third case
    // the 3 bytes left over are fewer than a 4-byte block header and are dropped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtraField::Read(c.stored.data(), c.stored.size()).Bytes(), c.kept);
    }
    const ExtraField field = ExtraField::Read(two.data(), two.size());
    EXPECT_EQ(tagsOf(field), (std::vector<std::uint16_t>{0x5455, 0x7875}));
    const ExtraBlockView first = *field.begin();
    EXPECT_EQ(std::vector<std::uint8_t>(first.Data.begin(), first.Data.end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST(ZipDirectory, ExtraFieldReplacesAndRemovesBlocksInPlace) {
    ExtraField field{{0x000A, {1}}, {0x9901, {2}}, {0x000A, {3}}, {0x5455, {4}}};
    // The new data is one byte longer, so the blocks behind it move up while their order stays the
    // same.
    field.Replace(0x9901, std::vector<std::uint8_t>{5, 6});
    EXPECT_EQ(field.Bytes(), (std::vector<std::uint8_t>{0x0A, 0, 1, 0, 1, 0x01, 0x99, 2, 0, 5, 6,
                                                        0x0A, 0, 1, 0, 3, 0x55, 0x54, 1, 0, 4}));
    ExtraField once = field;
    // With false only the first block with the tag goes; without the argument, as below, all of
    // them do.
    once.Remove(0x000A, false);
    EXPECT_EQ(tagsOf(once), (std::vector<std::uint16_t>{0x9901, 0x000A, 0x5455}));
    field.Remove(0x000A);
    EXPECT_EQ(tagsOf(field), (std::vector<std::uint16_t>{0x9901, 0x5455}));
    field.Append(ExtraField{{0x7075, {}}});
    EXPECT_EQ(tagsOf(field), (std::vector<std::uint16_t>{0x9901, 0x5455, 0x7075}));
    field.Clear();
    EXPECT_TRUE(field.Empty());
    EXPECT_EQ(field.begin(), field.end());
}

} // namespace
} // namespace vst
