// The status report (command 5) that the fleet view reads, from the real server.
#include "ServerFixture.h"

#include "MonitorProtocol.h"
#include "StatusReport.h"

#include <QFile>

#include <map>

namespace vst::test {
namespace {

class StatusReportTest : public ServerFixture {
protected:
    // Sets the time after the content is written, since writing would stamp the file with the
    // present time.
    void WriteArchive(const std::string& name, const QDateTime& modified) {
        const auto file = home.write("archives/" + name, "zip");
        QFile handle(QString::fromStdString(file.string()));
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    std::vector<TaskStatus> AskStatus() {
        const auto report = Ask(monitor::StatusReport);
        // Uses EXPECT, because ASSERT can't be used in a function that returns a value. A missing
        // report is parsed as empty text, which is no report either, so the caller gets an empty
        // list along with the failures.
        EXPECT_TRUE(report);
        auto statuses = ParseStatusReport(report.value_or(""));
        EXPECT_TRUE(statuses) << report.value_or("");
        return statuses.value_or(std::vector<TaskStatus>{});
    }
};

TEST_F(StatusReportTest, GivesEachTasksLastRunResultAndNewestArchive) {
    const std::string archives = (home / "archives").string();
    // Docs writes "Docs" and a date (format 3) into the folder it shares with Mail.
    WriteTask("Docs", "[Parameters]\nArcName=Docs\nDTFormat=3\nTargetPath=" + archives +
                          "\nPDateTime=2024-03-04 02:30:00\nPResult=Success\n");
    WriteTask("Mail", "[Parameters]\nArcName=Mail\nDTFormat=3\nTargetPath=" + archives +
                          "/missing\nPDateTime=2024-03-01 23:00:00\nPResult=Errors\n");
    // Has no directory, last run or result, to show what the report gives for a task that has none
    // of them.
    WriteTask("Fresh", "[Parameters]\nArcName=Fresh\n");
    const QDate day(2024, 3, 1);
    // The newest, of 4 March 02:31, is written second of three, so taking the first or last file
    // written would give the wrong name.
    WriteArchive("Docs2024-03-02.zip", QDateTime(day, QTime(3, 0)));
    WriteArchive("Docs2024-03-04.zip", QDateTime(day.addDays(3), QTime(2, 31)));
    WriteArchive("Docs2024-03-03.zip", QDateTime(day.addDays(2), QTime(2, 31)));
    // Newer, but not of this task: another title, and another date format.
    WriteArchive("Other2024-03-05.zip", QDateTime(day.addDays(4), QTime(1, 0)));
    WriteArchive("Docs.zip", QDateTime(day.addDays(4), QTime(1, 0)));
    tasks.LoadAll();
    ASSERT_EQ(tasks.Count(), 3);
    // Mail is held although its stored result is Errors: the running flag must come from the run
    // state, not from the task file.
    runs.held = {tasks.Find(QStringLiteral("Mail"))};
    StartServer();

    // Keyed by name, so the test doesn't depend on the order of tasks in the report.
    std::map<QString, TaskStatus> byName;
    for (TaskStatus& status : AskStatus())
        byName[status.Name] = status;
    // Has to precede the lookups below, because operator[] would quietly add a blank entry for a
    // missing name. A name reported twice would also make the count fall short.
    ASSERT_EQ(byName.size(), 3u);

    const TaskStatus& docs = byName[QStringLiteral("Docs")];
    EXPECT_EQ(docs.LastRun, QDateTime(QDate(2024, 3, 4), QTime(2, 30)));
    EXPECT_EQ(docs.Result, QStringLiteral("Success"));
    EXPECT_FALSE(docs.Running);
    EXPECT_EQ(docs.NewestArchive, QStringLiteral("Docs2024-03-04.zip"));

    const TaskStatus& mail = byName[QStringLiteral("Mail")];
    EXPECT_EQ(mail.LastRun, QDateTime(QDate(2024, 3, 1), QTime(23, 0)));
    EXPECT_EQ(mail.Result, QStringLiteral("Errors"));
    EXPECT_TRUE(mail.Running);
    EXPECT_EQ(mail.NewestArchive, QString()); // its folder is missing

    const TaskStatus& fresh = byName[QStringLiteral("Fresh")];
    EXPECT_FALSE(fresh.LastRun.isValid()) << fresh.LastRun.toString().toStdString();
    EXPECT_EQ(fresh.Result, QStringLiteral("Unknown"));
    EXPECT_EQ(fresh.NewestArchive, QString()); // no backup directory at all
}

// A length 0 must only ever mean a refused reply, so even no tasks is a report.
TEST_F(StatusReportTest, NoTasksIsStillAReportAndAWrongPasswordGetsNone) {
    StartServer();
    // The list is empty because LoadAll isn't called. The answer is still JSON, unlike the "Tasks
    // not found." line of the other task reports.
    EXPECT_EQ(Ask(monitor::StatusReport), std::optional<std::string>("{\"tasks\":[]}\r\n"));
    EXPECT_EQ(AskStatus().size(), 0u);
    EXPECT_EQ(Ask(monitor::StatusReport, "wrong"), std::nullopt);
}

TEST(StatusReportParse, AnythingButAListOfNamedTasksIsNoReport) {
    // The cases go from outside in: no text, text that isn't JSON, an object without tasks, tasks
    // that are not a list, a task without a name, and a list entry that isn't an object. One bad
    // entry is enough to reject the whole report.
    for (const std::string text : {"", "Tasks not found.\r\n", "{}", "{\"tasks\":{}}",
                                   "{\"tasks\":[{\"result\":\"x\"}]}", "{\"tasks\":[3]}"})
        EXPECT_EQ(ParseStatusReport(text), std::nullopt) << text;
}

} // namespace
} // namespace vst::test
