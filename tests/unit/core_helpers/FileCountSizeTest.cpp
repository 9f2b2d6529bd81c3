/*
 * Checks the totals and the newest-file lookup over the files of one folder that match a mask. The
 * fixture fills a temporary folder with three archives, a text file and an archive in a subfolder,
 * which no count may include. CountFiles and FindNewest report through a TFileCountSize that
 * callers may use again. Its Count and TotalSize describe the last call, while CountFiles keeps
 * adding to Found.
 */
#include "FileCountSize.h"

#include "FakeClock.h"
#include "PathText.h"
#include "TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vst {
namespace {

using test::qPath;

class FileCountSizeTest : public ::testing::Test {
protected:
    // A file of the given size modified at the given time.
    void archive(const std::string& name, std::size_t size, const QDateTime& modified) {
        QFile file(qPath(temp.write(name, std::string(size, 'z'))));
        // The file must be open for its time to be set, and ReadWrite keeps the content where
        // WriteOnly alone would empty it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    FileCountSizeTest() {
        // March is written before February, so the newest archive is not the last one created.
        archive("Docs24-01.zip", 10, day(1));
        archive("Docs24-03.zip", 30, day(3));
        archive("Docs24-02.zip", 20, day(2));
        archive("notes.txt", 7, day(9));
        temp.write("sub/Docs24-04.zip", "not counted");
    }

    static QDateTime day(int d) { return QDateTime(QDate(2024, 2, d), QTime(12, 0, 0)); }

    test::FakeClock clock; // 5 March 2024
    test::TempDir temp;
    QString folder = qPath(temp.path());
};

TEST_F(FileCountSizeTest, FolderSizeSumsMatchingFilesOfTheFolderOnly) {
    // A folder whose name fits the mask must not be counted.
    temp.mkdir("folder.zip");
    EXPECT_EQ(FolderSize(folder, "*.zip"), 60u);
    // The 60 bytes of the archives, 10 + 30 + 20, and the 7 of notes.txt.
    EXPECT_EQ(FolderSize(folder, "*.*"), 67u);
    EXPECT_EQ(FolderSize(folder, "*.rar"), 0u);
    EXPECT_EQ(FolderSize(qPath(temp / "missing"), "*.zip"), 0u);
}

TEST_F(FileCountSizeTest, FolderSizeCountsAFiveGigabyteArchiveInFull) {
    // 5 GiB is more than 32 bits can hold, so a narrower total would wrap to 1 GiB.
    std::filesystem::resize_file(temp.write("big/huge.zip", ""), 5ull << 30); // sparse
    EXPECT_EQ(FolderSize(qPath(temp / "big"), "*.zip"), 5ull << 30);
}

TEST_F(FileCountSizeTest, CountFilesTotalsAndKeepsEveryEntryFound) {
    TFileCountSize counter;
    EXPECT_EQ(CountFiles(folder, "Docs*.zip", counter), "Total 60 bytes in 3 files");
    EXPECT_EQ(counter.Count, 3u);
    EXPECT_EQ(counter.TotalSize, 60u);
    ASSERT_EQ(counter.Found.size(), 3u);

    EXPECT_EQ(CountFiles(folder, "*.txt", counter), "Total 7 bytes in 1 files");
    EXPECT_EQ(counter.Count, 1u);
    EXPECT_EQ(counter.TotalSize, 7u);
    EXPECT_EQ(counter.Found.size(), 4u); // appended across calls
    EXPECT_EQ(counter.Found.back().Name, "notes.txt");
    EXPECT_EQ(counter.Found.back().Modified, day(9));
}

TEST_F(FileCountSizeTest, CountFilesOfNothingReturnsTheFolder) {
    TFileCountSize counter;
    CountFiles(folder, "*.zip", counter);
    // With no match the text is the folder itself instead of a total, and the counts left from the
    // call before go back to zero.
    EXPECT_EQ(CountFiles(folder, "*.rar", counter), folder);
    EXPECT_EQ(counter.Count, 0u);
    EXPECT_EQ(counter.TotalSize, 0u);
    EXPECT_EQ(CountFiles(qPath(temp / "missing"), "*.zip", counter), qPath(temp / "missing"));
}

TEST_F(FileCountSizeTest, FindNewestGivesThePathSizeAndDateOfTheLatest) {
    TFileCountSize counter;
    // Count and size are those of the newest file alone: 1 and 30, not 3 and 60.
    EXPECT_EQ(FindNewest(folder, "Docs?????.zip", counter), folder + "/Docs24-03.zip");
    EXPECT_EQ(counter.Count, 1u);
    EXPECT_EQ(counter.TotalSize, 30u);
    EXPECT_EQ(counter.NewestDate, day(3));
}

TEST_F(FileCountSizeTest, FindNewestOfNothingIsTheFolderAndToday) {
    TFileCountSize counter;
    // Fills the counter first, so that the next call has old values to clear.
    FindNewest(folder, "*.zip", counter);
    EXPECT_EQ(FindNewest(folder, "Other*.zip", counter), folder);
    EXPECT_EQ(counter.Count, 0u);
    EXPECT_EQ(counter.TotalSize, 0u);
    // The date falls back to midnight of the day on the fake clock, without its time of day.
    EXPECT_EQ(counter.NewestDate, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
}

TEST_F(FileCountSizeTest, CompareFileTimeSortsOldestFirst) {
    TFileCountSize counter;
    CountFiles(folder, "*.zip", counter);
    // The order in which a folder lists its files is not to be relied on, so the entries are
    // sorted before they are compared.
    std::sort(counter.Found.begin(), counter.Found.end(), CompareFileTime);
    std::vector<QString> order;
    for (const FolderEntry& entry : counter.Found)
        order.push_back(entry.Name);
    EXPECT_EQ(order, (std::vector<QString>{"Docs24-01.zip", "Docs24-02.zip", "Docs24-03.zip"}));
}

} // namespace
} // namespace vst
