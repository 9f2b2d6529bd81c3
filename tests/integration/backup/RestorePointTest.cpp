/*
 * Builds a chain of five backups over a small tree that changes between the runs, then restores
 * points of it through the archive-operation worker and compares the files written, the lines
 * reported and the questions asked. SetUp changes the tree, runs a backup and stores a description
 * of the tree, so archives[i] and trees[i] belong together. Each test gets this state afresh and
 * may edit, damage or remove parts of it before it calls operate, which waits for the worker to
 * end.
 */
#include "OperationFixture.h"

#include "ChainFixture.h"
#include "Process.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

namespace vst {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// A tree changed across five runs of one chain; each run's tree is kept to compare with.
class RestorePoint : public ArchiveOperation {
protected:
    void SetUp() override {
        ArchiveOperation::SetUp();
        tree = home.dir() / "tree";
        // Made here and not as a plain member, since its constructor needs the paths that exist
        // only once the base SetUp has run.
        chain.emplace(tree, fs::path(target.toStdString()));
        writeFile("a.txt", "one", 0644);
        writeFile("docs/b.txt", "bee", 0600);
        writeFile("docs/old.txt", "old", 0644);
        writeFile("dir/x.txt", "x", 0644);
        fs::create_symlink("a.txt", tree / "link");
        runAs(BackupKind::Full, "Tree-1.zip");

        writeFile("a.txt", "ONE", 0644); // same size, new content and time
        writeFile("new.txt", "new", 0644);
        fs::remove(tree / "docs/old.txt");
        runAs(BackupKind::Incremental, "Tree-2.zip");

        // A rename and a mode change leave both files' modification times as they were, so this
        // run differs from the last only in a name and in permissions.
        fs::rename(tree / "docs/b.txt", tree / "docs/renamed.txt");
        fs::permissions(tree / "a.txt", fs::perms(0640));
        runAs(BackupKind::Incremental, "Tree-3.zip");

        // The folder has to go first: a file cannot be opened for writing under a name that a
        // folder still holds.
        fs::remove_all(tree / "dir");
        writeFile("dir", "a file now", 0755);
        fs::remove(tree / "link");
        fs::create_symlink("new.txt", tree / "link");
        runAs(BackupKind::Differential, "Tree-4.zip");

        // This is the eighth write, so the time is 1'700'008'000 - 100'000 = 1'699'908'000,
        // earlier than the 1'700'006'000 that new.txt got at its first write.
        writeFile("new.txt", "older", 0644, -100'000); // its time goes backwards
        runAs(BackupKind::Incremental, "Tree-5.zip");
    }

    // Every file gets a time of its own, to the nanosecond; its folder's time moves on too.
    void writeFile(const std::string& relative, const std::string& content, mode_t mode,
                   std::int64_t secondsFromNow = 0) {
        const fs::path path = tree / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement. Only then are mode and
        // time set: the umask would narrow the mode at creation, and a later write would replace
        // the time.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        ::chmod(path.c_str(), mode);
        const timespec when{1'700'000'000 + (++tick_) * 1000 + secondsFromNow, 123'456'789};
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    // The tree must not change between the backup and its description, or the expected state would
    // not be what the archive holds. Indexes start at 0, so Tree-3.zip is archives[2].
    void runAs(BackupKind kind, const std::string& name) {
        archives << QString::fromStdString(chain->Run(kind, name, 1'700'000'000 + tick_).string());
        trees.push_back(test::DescribeTree(tree));
    }

    // What a restore below folder wrote of the tree.
    Tree restoredBelow(const fs::path& folder) const {
        // relative_path() drops the leading slash, so /a/tree restored to /out is looked for in
        // /out/a/tree. Joined as it is, the absolute path would replace the folder.
        const fs::path root = folder / tree.relative_path();
        return fs::exists(root) ? test::DescribeTree(root) : Tree{};
    }

    QString path(const fs::path& folder) const { return QString::fromStdString(folder.string()); }

    fs::path tree;
    std::optional<test::ChainWriter> chain;
    QStringList archives;
    std::vector<Tree> trees;

private:
    // Moved on by writeFile alone: 4 at the first run, 6 at the second and still 6 at the third,
    // which writes no file.
    int tick_ = 0;
};

TEST_F(RestorePoint, EachPointRestoresToAFolderAsItsRunSawTheTree) {
    for (int point = 0; point < archives.size(); ++point) {
        SCOPED_TRACE(archives[point].toStdString());
        // A new folder for each point, so that files of an earlier point cannot hide one that is
        // missing from a later one.
        test::TempDir out;
        EXPECT_EQ(
            operate(TExtThread::RestoreToFolder, {archives[point]},
                    RestoreTarget{path(out.path())}),
            (std::vector<Report>{{success, resultLine(archives[point], "extracting", "success")}}));
        EXPECT_EQ(restoredBelow(out.path()), trees[point]);
        // Looked for at the top of the output folder, which restoredBelow does not cover.
        EXPECT_FALSE(fs::exists(out / ".vestary")) << "the catalog was extracted";
    }
}

TEST_F(RestorePoint, APointRestoresInPlaceAndRelativeToTheIncludes) {
    fs::remove_all(tree);
    ASSERT_EQ(operate(TExtThread::RestoreInPlace, {archives[2]}).back(),
              (Report{success, resultLine(archives[2], "extracting", "success")}));
    EXPECT_EQ(test::DescribeTree(tree), trees[2]);

    // With the tree as an include, the restore puts it at out/tree and not below its full path.
    task.Include = {path(tree)};
    test::TempDir out;
    operate(TExtThread::RestoreToFolder, {archives[1]},
            RestoreTarget{path(out.path()), RestoreLayout::RelativeToIncludes});
    EXPECT_EQ(test::DescribeTree(out / "tree"), trees[1]);
}

TEST_F(RestorePoint, ChosenPathsAloneAreRestoredAFolderWithAllBelowIt) {
    test::TempDir out;
    const std::string stored = tree.relative_path().string();
    // One path has a leading slash and the other has none; both must find their entries. The
    // folder brings docs/renamed.txt with it, the only file left in docs by the fifth run.
    operate(TExtThread::RestoreToFolder, {archives[4]}, RestoreTarget{path(out.path())},
            {"/" + stored + "/docs", stored + "/a.txt"});
    Tree expected;
    for (const char* chosen : {"a.txt", "docs", "docs/renamed.txt"})
        expected[chosen] = trees[4].at(chosen);
    Tree restored = restoredBelow(out.path());
    restored.erase("."); // made as the folder of what was chosen
    // The count catches files restored without being chosen; the loop below catches those missing
    // or different.
    EXPECT_EQ(restored.size(), expected.size());
    for (const auto& [name, description] : expected)
        EXPECT_EQ(restored.count(name) ? restored.at(name) : "(missing)", description) << name;
}

TEST_F(RestorePoint, AMissingMemberStopsTheRestoreBeforeAnythingIsWritten) {
    fs::remove(archives[3].toStdString());
    test::TempDir out;
    EXPECT_EQ(
        operate(TExtThread::RestoreToFolder, {archives[4]}, RestoreTarget{path(out.path())}),
        (std::vector<Report>{
            {error, QStringLiteral("File: ") + archives[3] +
                        QStringLiteral(". Message: The backup being restored builds on this "
                                       "archive, which cannot be used: the archive is missing. "
                                       "Nothing was restored.")},
            {error, resultLine(archives[4], "extracting", "error")}}));
    EXPECT_TRUE(fs::is_empty(out.path()));

    // Damaged in place of missing: the same, and nothing written over the tree either.
    std::ofstream(archives[3].toStdString()) << "not an archive";
    const Tree before = test::DescribeTree(tree);
    const auto reports = operate(TExtThread::RestoreInPlace, {archives[4]});
    // Stops the test here on another count, since the next check reads the first report by index.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].second.startsWith(QStringLiteral("File: ") + archives[3]))
        << reports[0].second.toStdString();
    EXPECT_EQ(test::DescribeTree(tree), before);
}

TEST_F(RestorePoint, APointWhoseArchiveLacksAListedFileRestoresNothing) {
    const std::string lost = tree.relative_path().string() + "/docs/renamed.txt";
    // Takes the file out of Tree-3.zip, while the catalog inside still lists it and the zip itself
    // stays readable.
    ASSERT_EQ(test::runProcess("zip", {"-q", "-d", archives[2].toStdString(), lost}).exitCode, 0);
    test::TempDir out;
    EXPECT_EQ(
        operate(TExtThread::RestoreToFolder, {archives[2]}, RestoreTarget{path(out.path())}),
        (std::vector<Report>{{error, QStringLiteral("File: ") + archives[2] +
                                         QStringLiteral(". Message: the archive does not hold ") +
                                         QString::fromStdString(lost) +
                                         QStringLiteral(", which its catalog lists")},
                             {error, resultLine(archives[2], "extracting", "error")}}));
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// The question before a restore in place covers the files of every member: here one held
// by an older run of the chain, edited since.
TEST_F(RestorePoint, FilesEditedSinceAPointAreAskedAboutAcrossTheChain) {
    const fs::path edited = tree / "docs/renamed.txt";
    // The write leaves the clock's present time, later than the fixed times given by writeFile.
    // The removed new.txt has nothing on disk to compare, so the question counts 1 file, and it is
    // restored without being asked about.
    std::ofstream(edited, std::ios::trunc) << "edited since";
    fs::remove(tree / "new.txt");
    ui.newerFiles = UiPort::NewerFilesAnswer::KeepNewer;
    const auto reports = operate(TExtThread::RestoreInPlace, {archives[4]});
    EXPECT_EQ(
        ui.questions,
        QStringList{QStringLiteral("1 file on disk is newer than its copy in the archive:\n") +
                    path(edited) +
                    QStringLiteral("\n\nReplace them with the archive's copies, keep the "
                                   "newer files, or cancel the restore?")});
    EXPECT_EQ(reports.back(), (Report{success, resultLine(archives[4], "extracting", "success")}));
    EXPECT_EQ(test::readFile(edited), "edited since");
    EXPECT_EQ(test::readFile(tree / "new.txt"), "older");
}

// The password asked once opens the catalog and every member's files.
TEST_F(RestorePoint, AnEncryptedChainAsksForItsPasswordOnce) {
    const fs::path secret = home.dir() / "secret";
    test::ChainWriter locked(secret, fs::path(target.toStdString()));
    // Set before the first run, so that both archives are encrypted.
    locked.password = "pw";
    home.dir().write("secret/kept.txt", "from the full one");
    home.dir().write("secret/changed.txt", "first");
    locked.Run(BackupKind::Full, "Secret-1.zip");
    home.dir().write("secret/changed.txt", "second version");
    const QString point =
        QString::fromStdString(locked.Run(BackupKind::Incremental, "Secret-2.zip").string());
    // The restore needs both archives, as kept.txt did not change after the full one, yet a single
    // answer is supplied and a single question expected.
    ui.passwords = {QStringLiteral("pw")};
    test::TempDir out;
    EXPECT_EQ(operate(TExtThread::RestoreToFolder, {point}, RestoreTarget{path(out.path())}),
              (std::vector<Report>{{success, resultLine(point, "extracting", "success")}}));
    EXPECT_EQ(ui.questions, QStringList{QStringLiteral("Enter the password for Secret-2.zip")});
    const fs::path restored = out / secret.relative_path();
    EXPECT_EQ(test::readFile(restored / "kept.txt"), "from the full one");
    EXPECT_EQ(test::readFile(restored / "changed.txt"), "second version");
}

} // namespace
} // namespace vst
