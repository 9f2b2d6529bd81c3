/*
 * Writes archives that reach the limits of the classic zip fields, reads their central directory
 * back and has outside tools test them. The fixture points one TZipArchiver at out.zip in a
 * temporary folder that is also the base folder, so a test sets only what differs, then opens,
 * adds and closes. The archive has to be closed before readBack() or expectToolsAccept() runs,
 * since both work on the file on disk.
 */
#include "TempDir.h"
#include "ZipArchiver.h"
#include "ZipDirReader.h"
#include "ZipInspect.h"
#include "ZipTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

class LargeArchiveTest : public ::testing::Test {
protected:
    LargeArchiveTest() {
        zip.Zip64Mode = zmAuto;
        zip.FileName = archive().string();
        zip.BaseDir = tmp.path().string();
    }

    fs::path archive() const { return tmp / "out.zip"; }

    // The unzipTest call in the message runs only after a failure, so an accepted archive is
    // tested by unzip once.
    void expectToolsAccept(bool withPython = true) {
        EXPECT_EQ(unzipTest(archive()).exitCode, 0) << unzipTest(archive()).output;
        const ProcessResult seven = sevenZipTest(archive());
        EXPECT_EQ(seven.exitCode, 0) << seven.output;
        if (withPython) {
            const ProcessResult py = pythonZipTest(archive());
            EXPECT_EQ(py.exitCode, 0) << py.output;
        }
    }

    // The archive is a real file past 4 GiB. Short of space a developer's machine skips the
    // test and says why; in CI (CI=true) that is a failure, so the test never goes quietly unrun.
    void requireFreeSpace(std::uint64_t needed) {
        const std::uint64_t available = fs::space(tmp.path()).available;
        if (available >= needed)
            return;
        const auto mib = [](std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; };
        const std::string why = "Needs " + mib(needed) + " free in " + tmp.path().string() +
                                " for an archive past 4 GiB; only " + mib(available) + " is free";
        const char* ci = std::getenv("CI");
        // Only the exact value "true" counts as CI. FAIL and GTEST_SKIP return from this function
        // alone, so the caller must check HasFatalFailure() and IsSkipped() before it goes on.
        if (ci && std::string(ci) == "true")
            FAIL() << why;
        GTEST_SKIP() << why;
    }

    TZipDirManager readBack() {
        auto file = FileStream::Open(archive().string(), FileStream::Access::Read);
        TZipDirManager dir;
        ReadCentralDirectory(*file, dir);
        return dir;
    }

    TempDir tmp;
    TZipArchiver zip;
};

TEST_F(LargeArchiveTest, Zip64AlwaysOnSmallFilesIsReadByEveryTool) {
    zip.Zip64Mode = zmAlways;
    tmp.write("a.txt", "alpha");
    tmp.write("sub/b.txt", std::string(100000, 'b'));
    zip.FileMasks = {"*.*"};
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();
    expectToolsAccept();
}

// A sparse source past 4 GiB, stored so that it stays quick, and a small file after it
// whose local header starts past 4 GiB.
TEST_F(LargeArchiveTest, SourcePast4GiBGetsZip64Records) {
    // 4,294,979,641 bytes, which is 12,346 more than a 32-bit size field can hold.
    const std::uint64_t size = (4ull << 30) + 12345;
    requireFreeSpace(size + (64ull << 20));
    if (HasFatalFailure() || IsSkipped())
        return;
    const auto started = std::chrono::steady_clock::now();
    makeSparseFile(tmp / "huge.bin", size);
    tmp.write("tail.txt", "after the big one");
    zip.SetCompressionMode(0);
    zip.FileMasks = {"huge.bin", "tail.txt"};
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();

    const TZipDirManager dir = readBack();
    ASSERT_EQ(dir.Items.Count(), 2u);
    const TDirItem& huge = dir.Items[0];
    EXPECT_EQ(huge.Record.VersionNeeded, kVersionZip64);
    EXPECT_EQ(huge.Record.UnpackedSize, kSaturated32);
    EXPECT_EQ(huge.UnpackedSize(), size);
    EXPECT_EQ(huge.PackedSize(), size);
    // The tail's own size is tiny; its header offset is what overflows, because huge.bin is added
    // first and lies in front of it.
    const TDirItem& tail = dir.Items[1];
    EXPECT_EQ(tail.Record.HeaderOffset, kSaturated32);
    EXPECT_GT(tail.HeaderOffset(), size);
    // Two entries fit the 16-bit count, but the central directory starts past 4 GiB, which the end
    // record's 32-bit offset cannot express.
    EXPECT_TRUE(dir.Zip64EndRecord.has_value());
    expectToolsAccept(false);
    fs::remove(archive());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::cout << "Writing and testing the archive past 4 GiB took " << took.count() << " s\n";
}

// 65,535 is 0xFFFF, which is also the mark for "see the Zip64 record", so that record is expected
// although the number itself fits 16 bits.
TEST_F(LargeArchiveTest, Entries65535MadeFromStreamsGetZip64EndRecords) {
    zip.Open(ZipOpenMode::Create);
    zip.BeginUpdate();
    for (int i = 0; i < 65535; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        // Each entry holds the first six characters of its name: "f00042" for i = 42.
        MemoryStream source(std::vector<std::uint8_t>(name, name + 6));
        zip.AddEntryFromStream(name, source, 0, faAttr::Archive);
    }
    zip.EndUpdate();
    zip.Close();

    const TZipDirManager dir = readBack();
    EXPECT_EQ(dir.Items.Count(), 65535u);
    EXPECT_EQ(dir.EndRecord.TotalEntries, 0xFFFF);
    ASSERT_TRUE(dir.Zip64EndRecord.has_value());
    EXPECT_EQ(dir.Zip64EndRecord->TotalEntries, 65535u);
    EXPECT_EQ(pythonZipList(archive()).size(), 65535u);
    expectToolsAccept();
}

} // namespace
} // namespace vst::test
