/*
 * Checks copying a file into a folder and moving files to the trash, on real files below a
 * temporary directory. The copy tests look at content, time and mode, and list the target folder
 * to catch leftovers. Failures are provoked by blocked or missing paths and by a file size limit,
 * and must arrive as FileWriteError. The trash tests redirect XDG_DATA_HOME, so the user's own
 * trash stays out of it.
 */
#include "ShellFiles.h"

#include "AtomicFile.h"
#include "FaultInjection.h"
#include "FileModes.h"
#include "PathText.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vst {
namespace {

namespace fs = std::filesystem;
using test::readFile;

using test::qPath;

// The iterator's order is unspecified, hence the sort. It does return hidden files, so a leftover
// temporary with a leading dot would show too.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CopyToFolderTest : public ::testing::Test {
protected:
    test::TempDir temp;
    fs::path source = temp.write("src/archive.zip", "new archive");
    fs::path target = temp.mkdir("dest");
};

// Under the usual umask a copy of a private archive must stay private, whatever the
// source's mode: other users on the machine may read the "Send to" folder.
TEST_F(CopyToFolderTest, CopiesContentAndModificationTimeReadableByTheOwnerOnly) {
    // This umask only takes write access from group and others: a file created with 0666 would end
    // up as 0644, so the expected 600 cannot come from the umask.
    const test::ScopedUmask umask(022);
    // A past time in whole seconds: a copy stamped at its creation would differ, and the
    // comparison needs no finer file system clock.
    const QDateTime stamp(QDate(2023, 6, 1), QTime(10, 20, 30));
    {
        // The block closes the file before the copy, so no later write can change the time.
        QFile file(qPath(source));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);

    CopyToFolder(qPath(source), qPath(target));

    const fs::path copy = target / "archive.zip";
    EXPECT_EQ(readFile(copy), "new archive");
    EXPECT_EQ(QFileInfo(qPath(copy)).lastModified(), stamp);
    EXPECT_EQ(test::StatMode(copy), "600");
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"archive.zip"}); // no temporary left
}

TEST_F(CopyToFolderTest, ReplacesAnExistingFileWithoutAsking) {
    // The old content is longer, so a tail left by overwriting in place would show; the open mode
    // set next must not pass to the new file.
    temp.write("dest/archive.zip", "an older and longer archive");
    fs::permissions(target / "archive.zip", fs::perms::all);
    CopyToFolder(qPath(source), qPath(target));
    EXPECT_EQ(readFile(target / "archive.zip"), "new archive");
    EXPECT_EQ(test::StatMode(target / "archive.zip"), "600");
}

// Every failure says why, in the system's words, and leaves nothing behind.
TEST_F(CopyToFolderTest, FailsWithTheReasonWithoutLeavingAnything) {
    // The folder stays for all cases, which is why each one expects exactly this name in the
    // listing.
    temp.mkdir("dest/archive.zip/inside"); // a folder of that name cannot be replaced
    struct Case {
        const char* what;
        fs::path file;
        fs::path folder;
        int error;
    };
    // In the last case the copy would be named dest/src, which is free, so the error comes from
    // the source being a folder.
    const Case cases[] = {
        {"folder in the way", source, target, EISDIR},
        {"missing source", temp / "src/missing.zip", target, ENOENT},
        {"missing folder", source, temp / "no-such-folder", ENOENT},
        {"a folder as the source", temp / "src", target, EISDIR},
    };
    for (const Case& c : cases) {
        try {
            CopyToFolder(qPath(c.file), qPath(c.folder));
            // Reached only if the copy did not throw; it marks the test as failed and lets the
            // remaining cases run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const FileWriteError& error) {
            EXPECT_STREQ(error.what(), std::strerror(c.error)) << c.what;
        }
        EXPECT_EQ(namesIn(target), std::vector<std::string>{"archive.zip"}) << c.what;
    }
    EXPECT_TRUE(fs::is_directory(target / "archive.zip"));
}

TEST_F(CopyToFolderTest, AFailedWriteIsNamedAsTheReason) {
    const fs::path big = temp.write("src/big.zip", std::string(64 * 1024, 'x'));
    try {
        // The source of 65,536 bytes is written before the limit of 4,096 applies, so only the
        // copy fails. The limit's scope ends before the handler and the checks run.
        const test::FileSizeLimit limit(4096);
        CopyToFolder(qPath(big), qPath(target));
        ADD_FAILURE() << "no error";
    } catch (const FileWriteError& error) {
        EXPECT_STREQ(error.what(), std::strerror(EFBIG));
    }
    EXPECT_TRUE(namesIn(target).empty());
}

class TrashTest : public ::testing::Test {
protected:
    test::TempDir temp;
    test::ScopedEnv dataHome{"XDG_DATA_HOME", test::native(temp / "data")};
    fs::path trash = temp / "data/Trash";
};

TEST_F(TrashTest, MovesFilesAndFoldersToTheUsersTrash) {
    const fs::path file = temp.write("work/old.ini", "x");
    const fs::path folder = temp.mkdir("work/Archives");
    temp.write("work/Archives/a.zip", "zip");

    ASSERT_TRUE(MoveToTrash(qPath(file)));
    ASSERT_TRUE(MoveToTrash(qPath(folder)));

    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    // The trash keeps the content under files and a description of the same name under info, with
    // .trashinfo added.
    EXPECT_EQ(readFile(trash / "files/old.ini"), "x");
    EXPECT_EQ(readFile(trash / "files/Archives/a.zip"), "zip");
    const std::string info = readFile(trash / "info/old.ini.trashinfo");
    // Compares the path as it stands, which works as long as the temporary path has no characters
    // that the trash format percent-encodes.
    EXPECT_NE(info.find("Path=" + file.string()), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
}

TEST_F(TrashTest, MissingFileFails) {
    EXPECT_FALSE(MoveToTrash(qPath(temp / "nothing-here")));
}

// Without a usable trash the file must stay, not land below the working directory.
TEST_F(TrashTest, NoUsableTrashKeepsTheFile) {
    const fs::path file = temp.write("work/old.ini", "x");
    const fs::path cwd = temp.mkdir("cwd");
    const fs::path before = fs::current_path();
    fs::current_path(cwd);
    temp.write("data/Trash", "a file where the trash belongs");
    const bool moved = MoveToTrash(qPath(file));
    // The working directory belongs to the whole process, so it is restored before any check can
    // end the test.
    fs::current_path(before);

    EXPECT_FALSE(moved);
    EXPECT_EQ(readFile(file), "x");
    EXPECT_TRUE(fs::is_empty(cwd));
}

TEST(Trash, UncreatableDataFolderKeepsTheFile) {
    test::TempDir temp;
    // A plain file as the parent makes the data folder itself impossible to create; in the test
    // above that folder exists and only Trash is blocked.
    temp.write("blocker", "a file");
    test::ScopedEnv dataHome{"XDG_DATA_HOME", test::native(temp / "blocker/data")};
    const fs::path file = temp.write("old.ini", "x");
    EXPECT_FALSE(MoveToTrash(qPath(file)));
    EXPECT_TRUE(fs::exists(file));
}

} // namespace
} // namespace vst
