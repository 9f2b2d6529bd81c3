/*
 * Checks that a lock file admits one holder, is deleted when the holder goes, and reports why it
 * could not be made.
 */
#include "FileLock.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vst {
namespace {

TEST(FileLock, OneHolderAtATimeAndTheFileGoesWithTheLock) {
    test::TempDir dir;
    const QString path = QString::fromStdString((dir / "task.lock").string());
    {
        FileLock first(path);
        ASSERT_EQ(first.TryLock(), FileLock::State::Locked);
        // The second object lives in the same process and is still refused, so the lock belongs to
        // the object, not to the process.
        FileLock second(path);
        EXPECT_EQ(second.TryLock(), FileLock::State::HeldElsewhere);
    }
    EXPECT_FALSE(QFile::exists(path));
    FileLock again(path);
    EXPECT_EQ(again.TryLock(), FileLock::State::Locked);
}

TEST(FileLock, LockThatCannotBeMadeSaysWhy) {
    test::TempDir dir;
    const QString folder = QString::fromStdString((dir / "task.lock").string());
    // A folder at the lock's path makes creating the file fail, even for root.
    ASSERT_TRUE(QDir().mkpath(folder));
    FileLock lock(folder);
    EXPECT_EQ(lock.TryLock(), FileLock::State::Failed);
    EXPECT_EQ(lock.Problem(),
              QStringLiteral("cannot create the lock file %1: Is a directory").arg(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir()); // nothing was removed
}

} // namespace
} // namespace vst
