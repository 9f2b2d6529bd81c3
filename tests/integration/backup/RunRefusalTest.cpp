// Runs that must not pack anything, and a run whose task goes away while it works.

#include "RunFixture.h"

#include "ZipTools.h"

#include <QDir>
#include <QFileInfo>

namespace vst {
namespace {

using test::BackupRun;
using test::LogLine;
using test::logLines;

class RunRefusal : public BackupRun {
protected:
    bool logHas(int level, const QString& part) const {
        const auto lines = logLines();
        return std::any_of(lines.begin(), lines.end(), [&](const LogLine& line) {
            return line.level == level && line.text.contains(part);
        });
    }
};

// The end of the run finds no task file: it writes none, so the task does not come back
// as a ghost with only its last result.
TEST_F(RunRefusal, ATaskRemovedDuringItsRunStaysRemoved) {
    archiveWritten = [this](const QString&) { QFile::remove(task.FileName()); };
    EXPECT_EQ(run(), QStringLiteral("Success"));
    EXPECT_FALSE(QFileInfo::exists(task.FileName()));
    EXPECT_EQ(QDir(home.tasks()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_TRUE(logHas(1, QStringLiteral("The task file was removed during the run")));
    EXPECT_EQ(test::unzipTest(archive().toStdString()).exitCode, 0);
}

TEST_F(RunRefusal, TasksThatBreakTheRulesRunIntoErrorsAndPackNothing) {
    const struct {
        const char* what;
        std::function<void()> spoil;
        QString reason;
    } cases[] = {
        {"removed before it ran", [this] { QFile::remove(task.FileName()); },
         "the task file was removed"},
        {"no include entry", [this] { task.Include.clear(); }, "the task has no include entry"},
        {"no backup directory", [this] { task.TargetPath.clear(); },
         "the task has no backup directory"},
        {"a title that leaves the folder", [this] { task.ArcName = QStringLiteral("../../x"); },
         "A task title cannot contain"},
        {"another task's archive name",
         [this] {
             home.writeTask(QStringLiteral("Mine too"),
                            "[Parameters]\nArcName=DOCS\nDTFormat=3\nTargetPath=" +
                                target.toStdString() + "/\n");
         },
         "Mine too&quot; already keeps its archives"},
    };
    const QString other = target + QStringLiteral("/Docs2024-03-04.zip");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(home.tasks() + QStringLiteral("/Mine too.ini"));
        task.SaveToFile();
        home.dir().write("out/Docs2024-03-04.zip", "another task's archive");
        QFile::remove(LogFile());
        c.spoil();
        EXPECT_EQ(run(), QStringLiteral("Errors"));
        EXPECT_TRUE(logHas(2, c.reason));
        EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(other).fileName()})
            << "nothing packed, nothing trimmed";
        EXPECT_FALSE(QFileInfo::exists(QDir::current().absoluteFilePath("Docs2024-03-05.zip")));
        EXPECT_FALSE(QFileInfo::exists(QDir::current().absoluteFilePath("x2024-03-05.zip")));
        task.Include = {source};
        task.TargetPath = target;
        task.ArcName = QStringLiteral("Docs");
    }
}

} // namespace
} // namespace vst
