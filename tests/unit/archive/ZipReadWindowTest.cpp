#include "ZipReadWindow.h"
#include "TempDir.h"
#include "ZipStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vst::test {
namespace {

struct WindowRead {
    std::uint64_t offset;
    std::size_t count;
};

// Every read through the window gives what the file holds there, however the reads fall
// against the window: inside it, across its end, as large as it, at and past the file's end.
TEST(ZipReadWindow, ReadsGiveTheFileBytesWhereverTheyFall) {
    TempDir tmp;
    std::string content;
    for (int i = 0; content.size() < 1000; ++i)
        content += std::to_string(i) + ",";
    content.resize(1000);
    const auto path = tmp.write("data.bin", content);
    auto file = FileStream::Open(path.string(), FileStream::Access::Read);
    ASSERT_TRUE(file);
    ZipReadWindow window(64);
    const WindowRead reads[] = {
        {0, 30},   {30, 10},  {40, 24},  {60, 10},  // in the window, then across its end
        {100, 31}, {100, 32}, {500, 64}, {131, 5},  // below half, half and all of it, back inside
        {990, 20}, {995, 3},  {1000, 4}, {2000, 8}, // at the end and past it
        {10, 0},   {0, 1000},
    };
    for (const WindowRead& read : reads) {
        SCOPED_TRACE(std::to_string(read.offset) + "+" + std::to_string(read.count));
        std::vector<char> got(read.count + 1, '#');
        const std::size_t n = window.Read(*file, read.offset, got.data(), read.count);
        const std::string expected =
            read.offset < content.size() ? content.substr(read.offset, read.count) : "";
        EXPECT_EQ(std::string(got.data(), n), expected);
        EXPECT_EQ(got[read.count], '#');
    }
}

// A window filled from one file serves nothing of another at the same place.
TEST(ZipReadWindow, AnotherFileIsReadAfresh) {
    TempDir tmp;
    auto first = FileStream::Open(tmp.write("a", "aaaaaaaa").string(), FileStream::Access::Read);
    auto second = FileStream::Open(tmp.write("b", "bbbbbbbb").string(), FileStream::Access::Read);
    ZipReadWindow window(64);
    char got[4];
    ASSERT_EQ(window.Read(*first, 2, got, 4), 4u);
    EXPECT_EQ(std::string(got, 4), "aaaa");
    ASSERT_EQ(window.Read(*second, 2, got, 4), 4u);
    EXPECT_EQ(std::string(got, 4), "bbbb");
}

} // namespace
} // namespace vst::test
