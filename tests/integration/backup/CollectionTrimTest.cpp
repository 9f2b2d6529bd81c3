/*
 * Checks how a size limit trims a folder of archives, using real files in a temporary folder.
 * makeArchive gives each file a chosen size and age, the local TrimCollection runs the trim with a
 * size limit as its one rule and returns the deleted paths in order, and the tests compare that
 * list with the files that should go. The files hold no archive data, as the cases differ in name,
 * size and age alone.
 */
#include "CollectionTrim.h"
#include "TempDir.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

namespace vst {
namespace {

constexpr std::uint64_t mb = 1048576;

// A file of the given size whose modification time is `age` hours ago.
void makeArchive(const test::TempDir& dir, const char* name, std::uint64_t size, int age) {
    const auto path = dir / name;
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(static_cast<qint64>(size));
    // Comes after the resize, which would set the modification time to now again.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600LL * age),
                     QFileDevice::FileModificationTime);
}

QString folder(const test::TempDir& dir) {
    return QString::fromStdString(dir.path().string());
}
QString path(const test::TempDir& dir, const char* name) {
    return QString::fromStdString((dir / name).string());
}

// The size limit alone, as a task without keep rules trims.
QStringList TrimCollection(const QString& folder, std::uint32_t maxSizeMb, const QString& keep) {
    TrimRules sizeLimit;
    sizeLimit.MaxSizeMb = maxSizeMb;
    QStringList deleted;
    // The qualified name reaches the function under test; the plain one would find this wrapper
    // first.
    for (const TrimmedFile& file : vst::TrimCollection(folder, sizeLimit, keep)) {
        EXPECT_EQ(file.Reason, TrimReason::SizeLimit);
        deleted << file.Path;
    }
    return deleted;
}

TEST(CollectionTrim, OldestGoFirstUntilStrictlyBelowTheLimit) {
    test::TempDir dir;
    makeArchive(dir, "a.zip", 100 * mb, 5);
    makeArchive(dir, "b.zip", 100 * mb, 4);
    makeArchive(dir, "other.zip", 100 * mb, 3); // any *.zip counts
    makeArchive(dir, "new.zip", 250 * mb, 0);
    makeArchive(dir, "notes.txt", 900 * mb, 9); // not part of the collection
    // The zips add up to 550 MB; without a.zip 450 remain, without b.zip 350, which is below 400,
    // so other.zip stays.
    const QStringList deleted = TrimCollection(folder(dir), 400, path(dir, "new.zip"));
    EXPECT_EQ(deleted, (QStringList{path(dir, "a.zip"), path(dir, "b.zip")}));
    EXPECT_TRUE(QFile::exists(path(dir, "other.zip")));
    EXPECT_TRUE(QFile::exists(path(dir, "notes.txt")));
}

TEST(CollectionTrim, ExactlyAtTheLimitTrimsBelowIt) {
    test::TempDir dir;
    makeArchive(dir, "a.zip", 1 * mb, 2);
    makeArchive(dir, "b.zip", 1 * mb, 1);
    EXPECT_EQ(TrimCollection(folder(dir), 2, path(dir, "b.zip")), QStringList{path(dir, "a.zip")});
    EXPECT_TRUE(TrimCollection(folder(dir), 2, path(dir, "b.zip")).isEmpty());
}

TEST(CollectionTrim, LimitsAbove4096MegabytesDoNotOverflow) {
    test::TempDir dir;
    makeArchive(dir, "a.zip", 6000 * mb, 2); // sparse
    makeArchive(dir, "b.zip", 1 * mb, 1);
    // 5000 MB is 5242880000 bytes, more than 32 bits can hold.
    EXPECT_EQ(TrimCollection(folder(dir), 5000, path(dir, "b.zip")),
              QStringList{path(dir, "a.zip")});
}

TEST(CollectionTrim, TheNewArchiveSurvivesEvenAloneAboveTheLimit) {
    test::TempDir dir;
    makeArchive(dir, "old.zip", 1 * mb, 2);
    makeArchive(dir, "new.zip", 3 * mb, 0);
    // Without old.zip 3 MB remain, still above 2, but the archive named as the one to keep is
    // spared.
    EXPECT_EQ(TrimCollection(folder(dir), 2, path(dir, "new.zip")),
              QStringList{path(dir, "old.zip")});
    EXPECT_TRUE(QFile::exists(path(dir, "new.zip")));
    EXPECT_TRUE(TrimCollection(folder(dir), 0, path(dir, "new.zip")).isEmpty());
}

} // namespace
} // namespace vst
