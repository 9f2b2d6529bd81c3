// Incremental runs of the real worker meeting what users' trees and habits hold: names that
// differ only in case, a second task with the same title, a run stopped half-way, and a
// point restored where a folder cannot be made.

#include "OperationFixture.h"

#include "Catalog.h"
#include "ChainFixture.h"
#include "FaultInjection.h"
#include "MainThread.h"
#include "RunMessages.h"
#include "TempDir.h"
#include "ZipTools.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace vst {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

class ChainInputs : public ArchiveOperation {
protected:
    void SetUp() override {
        ArchiveOperation::SetUp();
        tree = home.dir() / "tree";
        fs::create_directories(tree);
        task.Include = {path(tree)};
        task.Exclude.clear();
        task.DTFormat = 9; // one name per run
        task.Mode = int(BackupKind::Incremental);
        task.SaveToFile();
    }

    // Every file gets a time of its own, so that an edit of the same size still shows.
    void writeFile(const std::string& relative, const std::string& content) {
        const fs::path file = tree / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        const timespec when{1'700'000'000 + (++tick_) * 1000, 123'456'789};
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }

    // Runs the task an hour after the previous run; the new archive, or empty.
    QString runNext(const char* expected = "Success") {
        clock.advanceSeconds(3600);
        const QStringList before = zips();
        EXPECT_EQ(run(), QLatin1String(expected));
        for (const QString& name : zips())
            if (!before.contains(name))
                return QDir(target).absoluteFilePath(name);
        return {};
    }

    QStringList zips() const { return QDir(target).entryList({QStringLiteral("*.zip")}); }

    // Every file of the backup directory, hidden ones too.
    QStringList everyFile() const {
        return QDir(target).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // The tree as a run records it: the backed-up folder itself is not an entry.
    static Tree described(const fs::path& root) {
        Tree described = test::DescribeTree(root);
        described.erase(".");
        return described;
    }

    // The point restored into a fresh folder, as the tree below it.
    Tree restoredPoint(const QString& archive) {
        test::TempDir out;
        const auto reports = operate(TExtThread::RestoreToFolder, {archive},
                                     RestoreTarget{QString::fromStdString(out.path().string())});
        EXPECT_EQ(reports,
                  (std::vector<Report>{{success, resultLine(archive, "extracting", "success")}}));
        const fs::path root = out / tree.relative_path();
        return fs::exists(root) ? described(root) : Tree{};
    }

    static void expectToolsRead(const QString& archive) {
        const std::string file = archive.toStdString();
        EXPECT_EQ(test::unzipTest(file).exitCode, 0) << file;
        EXPECT_EQ(test::pythonZipTest(file).exitCode, 0) << file;
    }

    static QString path(const fs::path& file) { return QString::fromStdString(file.string()); }

    fs::path tree;

private:
    int tick_ = 0;
};

TEST_F(ChainInputs, NamesThatDifferOnlyInCaseKeepTheirOwnHistory) {
    writeFile("Report.txt", "upper report");
    writeFile("report.txt", "lower report");
    writeFile("Dir/a.txt", "upper folder");
    writeFile("dir/a.txt", "lower folder");
    writeFile("dir/only.txt", "only in the lower folder");
    struct Step {
        const char* what;
        std::function<void()> change;
        BackupKind kind;
    };
    const Step steps[] = {
        {"full", [] {}, BackupKind::Full},
        {"one of each pair changed, the other deleted",
         [&] {
             writeFile("Report.txt", "UPPER REPORT"); // same size, new content and time
             fs::remove(tree / "report.txt");
             writeFile("dir/a.txt", "LOWER FOLDER");
             fs::remove_all(tree / "Dir");
         },
         BackupKind::Incremental},
        {"the deleted ones come back, the others change again",
         [&] {
             writeFile("report.txt", "lower report, back");
             writeFile("Dir/a.txt", "upper folder, back");
             writeFile("Report.txt", "upper report, third");
             fs::remove(tree / "dir/only.txt");
         },
         BackupKind::Incremental},
    };
    QStringList archives;
    std::vector<Tree> trees;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        trees.push_back(described(tree));
        archives << runNext();
        ASSERT_FALSE(archives.back().isEmpty());
        const auto catalog = ReadCatalog(archives.back(), {});
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->Kind, step.kind);
        expectToolsRead(archives.back());
    }
    for (int point = 0; point < archives.size(); ++point) {
        SCOPED_TRACE(archives[point].toStdString());
        EXPECT_EQ(restoredPoint(archives[point]), trees[point]);
    }
    // In place too, into the emptied tree.
    fs::remove_all(tree);
    EXPECT_EQ(operate(TExtThread::RestoreInPlace, {archives[1]}).back(),
              (Report{success, resultLine(archives[1], "extracting", "success")}));
    EXPECT_EQ(described(tree), trees[1]);
}

// A second task with the title and backup directory of a chain's task (a task file copied by
// hand, or one made before the rule): its runs are refused before they write, and the first
// task keeps every point.
TEST_F(ChainInputs, ASecondTaskWithTheSameTitleNeverTouchesTheChain) {
    writeFile("a.txt", "one");
    const Tree first = described(tree);
    const QString full = runNext();
    writeFile("a.txt", "two");
    const Tree second = described(tree);
    const QString increment = runNext();
    ASSERT_FALSE(increment.isEmpty());

    const QString elsewhere = root("elsewhere");
    QDir().mkpath(elsewhere);
    const std::string here = "TargetPath=" + target.toStdString() + "\n";
    const struct {
        const char* what;
        std::string title, folder, sendTo;
    } cases[] = {
        {"same title", "Docs", here, ""},
        {"letter case differs", "DOCS", here, ""},
        {"sends its copies into the chain's folder", "Docs",
         "TargetPath=" + elsewhere.toStdString() + "\n", "[CopyTo]\n0=~" + target.toStdString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(home.tasks() + QStringLiteral("/Docs copy.ini"));
        home.writeTask(QStringLiteral("Docs copy"), "[Parameters]\nArcName=" + c.title + "\n" +
                                                        c.folder +
                                                        "DTFormat=9\nMode=1\n[Include]\n0=~" +
                                                        tree.string() + "\n" + c.sendTo + "\n");
        TTask copy(QStringLiteral("Docs copy"));
        copy.LoadFromFile();
        const QStringList before = everyFile();
        QFile::remove(LogFile());
        clock.advanceSeconds(3600);
        writeFile("a.txt", "three");
        QString result;
        TArcThread* worker = StartRun(nullptr, copy, true, environment());
        QObject::connect(worker, &TArcThread::RunFinished, [&](const QString& r) { result = r; });
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return !result.isEmpty(); }));
        EXPECT_EQ(result, QStringLiteral("Errors"));
        EXPECT_EQ(everyFile(), before) << "nothing written, nothing trimmed";
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList());
        const auto lines = test::logLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const test::LogLine& line) {
            return line.level == 2 &&
                   line.text.contains(QStringLiteral("The task &quot;Docs&quot; already keeps "
                                                     "its archives"));
        }));
        // Neither task runs into the other's chain until one of them is changed.
        EXPECT_EQ(runNext("Errors"), QString());
        EXPECT_EQ(everyFile(), before);
    }
    EXPECT_EQ(restoredPoint(full), first);
    EXPECT_EQ(restoredPoint(increment), second);
}

// A run stopped in each phase before its archive is complete leaves nothing that the next
// run could take as its base; the next run builds on the last complete archive and its
// point is the whole tree of its time.
TEST_F(ChainInputs, AnIncrementalStoppedHalfWayIsNoChainMember) {
    task.Verify = true;
    writeFile("a.txt", "one");
    writeFile("sub/b.txt", "bee");
    const QString full = runNext();
    ASSERT_FALSE(full.isEmpty());
    const QStringList afterFull = everyFile();

    for (const RunPhase stopPhase : {RunPhase::Scanning, RunPhase::Packing, RunPhase::Verifying}) {
        SCOPED_TRACE(int(stopPhase));
        writeFile("a.txt", "changed " + std::to_string(int(stopPhase)));
        writeFile("sub/new" + std::to_string(int(stopPhase)) + ".txt", "new");
        phaseEntered = [this, stopPhase](RunPhase phase) {
            if (phase == stopPhase)
                RunOnMainThread([this] { runs.RequestStopByUser(task); });
        };
        EXPECT_EQ(runNext("Errors"), QString());
        EXPECT_EQ(everyFile(), afterFull);
    }
    phaseEntered = nullptr;

    // What a killed run leaves: the next run removes it and never reads it as a member.
    const QString leftover = QStringLiteral(".Docs2024-03-05-09-00-00.zip.partial");
    EXPECT_TRUE(QFile::copy(full, QDir(target).absoluteFilePath(leftover)));
    fs::remove(tree / "sub/b.txt");
    writeFile("c.txt", "sea");
    const Tree now = described(tree);
    const QString next = runNext();
    ASSERT_FALSE(next.isEmpty());
    EXPECT_EQ(everyFile(), (QStringList{QFileInfo(full).fileName(), QFileInfo(next).fileName()}));
    const auto catalog = ReadCatalog(next, {});
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->Kind, BackupKind::Incremental);
    EXPECT_EQ(catalog->Base, QFileInfo(full).fileName().toStdString());
    expectToolsRead(next);
    EXPECT_EQ(restoredPoint(next), now);
}

// A folder of the point that cannot be made: each file below it is reported and counted,
// everything else is restored, and the restore ends in "error".
TEST_F(ChainInputs, AFolderThatCannotBeMadeFailsItsFilesAlone) {
    writeFile("top.txt", "top");
    writeFile("blocked/a.txt", "held by the full");
    writeFile("readonly/r.txt", "held by the full");
    writeFile("free/f.txt", "held by the full");
    runNext();
    writeFile("blocked/b.txt", "held by the increment");
    writeFile("readonly/s.txt", "held by the increment");
    writeFile("top.txt", "TOP");
    const Tree point = described(tree);
    const QString archive = runNext();

    struct Case {
        const char* what;
        const char* folder;
        std::function<void(const fs::path& root)> obstruct;
    };
    std::optional<test::ReadOnlyFolder> readOnly;
    const Case cases[] = {
        {"a file where a folder goes", "blocked",
         [](const fs::path& root) {
             fs::create_directories(root);
             std::ofstream(root / "blocked") << "in the way";
         }},
        {"a folder nobody may write into", "readonly",
         [&readOnly](const fs::path& root) {
             fs::create_directories(root / "readonly");
             readOnly.emplace(QString::fromStdString((root / "readonly").string()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir out;
        const fs::path root = out / tree.relative_path();
        c.obstruct(root);
        if (readOnly && !readOnly->active()) {
            readOnly.reset();
            continue; // no read-only folder can be had here
        }
        const auto reports =
            operate(TExtThread::RestoreToFolder, {archive}, RestoreTarget{path(out.path())});
        readOnly.reset();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), (Report{error, resultLine(archive, "extracting", "error")}));
        // A line for every file that could not be written, from either member.
        std::set<std::string> failed;
        for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
            EXPECT_EQ(reports[i].first, error) << reports[i].second.toStdString();
            const QString line = reports[i].second;
            const QString name = line.mid(6, line.indexOf(QStringLiteral(". Message: ")) - 6);
            if (name.endsWith(QStringLiteral(".txt")))
                failed.insert(QFileInfo(name).fileName().toStdString());
        }
        std::set<std::string> expected;
        for (const auto& [name, description] : point)
            if (name.starts_with(std::string(c.folder) + "/"))
                expected.insert(fs::path(name).filename().string());
        EXPECT_EQ(failed, expected);
        // Everything outside the folder is there as it was.
        const Tree restored = described(root);
        for (const auto& [name, description] : point) {
            if (!name.starts_with(c.folder)) {
                EXPECT_EQ(restored.count(name) ? restored.at(name) : "(missing)", description)
                    << name;
            }
        }
    }
}

} // namespace
} // namespace vst
