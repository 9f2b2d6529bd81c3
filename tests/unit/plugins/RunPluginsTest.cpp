/*
 * Loads small test plug-in libraries from a folder and runs them through RunPlugins, once per
 * stage number, with a ScriptedWorker or with none. Results are read from three places: the trace
 * variable the plug-ins write into, the events and log lines the worker records, and the answer
 * variables left in the list. A test first fills the folder, then calls load(), then runs a stage.
 * The same TVarList carries input to the plug-ins and answers back, so a test that needs
 * independent runs copies it first.
 */
#include "PluginHost.h"
#include "PluginTestSupport.h"
#include "VarList.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace vst::test {
namespace {

// Each job leaves two entries here, one for exec and one for unload, separated by a space. An
// empty value therefore shows that no plug-in ran.
const QString trace = QStringLiteral("Test_trace");

// The variables a stage hands over: a task name, a clean answer and the trace the test
// plug-ins write into.
class RunPluginsTest : public ::testing::Test {
protected:
    // Status "1" with an empty text is the clean state that the tests expect to find again after a
    // job run with a worker.
    RunPluginsTest() {
        vars.AddVar(QStringLiteral("Sys_task_name"), QStringLiteral("Docs"), true, true);
        vars.AddVar(QStringLiteral("Sys_cod_status"), QStringLiteral("1"), true, true);
        vars.AddVar(QStringLiteral("Sys_text_status"), QString(), true, true);
        vars.AddVar(trace, QString(), true, false);
    }

    QString traced() const { return vars.GetVar(trace); }

    PluginFolder folder;
    TVarList vars;
    ScriptedWorker worker;
};

// One plug-in and what the worker must see of it. The plugin string serves as library name, as
// caption in the events and as test name; level is the number after "log" in the event.
struct AnswerCase {
    const char* plugin;
    int level;
    const char* line;
    int errors;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnswerCase. Without it a failure prints the raw bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.plugin;
}

// WithParamInterface is mixed in because RunPluginsTest already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class JobAnswer : public RunPluginsTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(JobAnswer, BecomesOneLogLine) {
    const AnswerCase& c = GetParam();
    folder.add(c.plugin);
    folder.load().RunPlugins(vars, 4, &worker);
    const QString caption = QString::fromLatin1(c.plugin);
    const QString line = QString::fromLatin1(c.line);
    // The whole event list is compared, so order counts too. For answer3 it is "step:answer3",
    // then "log2:" followed by the line, then "step:answer3" again.
    EXPECT_EQ(worker.events, (QStringList{QStringLiteral("step:") + caption,
                                          QStringLiteral("log%1:").arg(c.level) + line,
                                          QStringLiteral("step:") + caption}));
    EXPECT_EQ(worker.PluginErrorCount, c.errors);
}

// Level 2 goes together with one counted error here; levels 0 and 1 count none. An unlisted status
// such as that of answer7 logs at level 0, and silent leaves the text empty, so its line ends in
// the space after the full stop. The plug-in names become test names and must stay unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Answers, JobAnswer,
    ::testing::Values(
        AnswerCase{"answer1", 0, "        Plugin: \"answer1\". Task: \"Docs\". burned", 0},
        AnswerCase{"answer2", 1, "        Plugin: \"answer2\". Task: \"Docs\". switched off", 0},
        AnswerCase{"answer3", 2, "        Plugin: \"answer3\". Task: \"Docs\". drive missing", 1},
        AnswerCase{"answer7", 0, "        Plugin: \"answer7\". Task: \"Docs\". odd", 0},
        AnswerCase{"answerx", 2, "        Plugin: \"answerx\". Task: \"Docs\". garbled", 1},
        AnswerCase{"silent", 0, "        Plugin: \"silent\". Task: \"Docs\". ", 0}),
    [](const auto& info) { return std::string(info.param.plugin); });

TEST_F(RunPluginsTest, MissingAnswerAndTaskNameReadAsErrorUnknownAndNoname) {
    // The list lacks even the Sys_ variables, and silent gives no answer, so the log line has to
    // be built from the defaults. The clean values checked at the end show that the reset comes
    // after the logging: had it come first, the line would be at level 0 without "Unknown!".
    TVarList bare;
    folder.add("silent");
    folder.load().RunPlugins(bare, 4, &worker);
    // Stops the test here on a wrong count, since the next lines index into the list.
    ASSERT_EQ(worker.logLines.size(), 1u);
    EXPECT_EQ(worker.logLines[0].first,
              QStringLiteral("        Plugin: \"silent\". Task: \"NONAME\". Unknown!"));
    EXPECT_EQ(worker.logLines[0].second, 2);
    EXPECT_EQ(worker.PluginErrorCount, 1);
    // The reset leaves a clean answer for the next job.
    EXPECT_EQ(bare.GetVar(QStringLiteral("Sys_cod_status")), QStringLiteral("1"));
    EXPECT_EQ(bare.GetVar(QStringLiteral("Sys_text_status")), QString());
}

TEST_F(RunPluginsTest, ErrorCountSeenByEachJobAddsFailedFilesAndEarlierErrors) {
    for (const int failedFiles : {0, 2}) {
        // Folder, variables and worker are new in each pass, so neither trace nor error counts
        // carry over from the pass before.
        PluginFolder twoFailing;
        twoFailing.add("answer3").add("answer3b");
        TVarList run;
        run.CopyFrom(vars);
        ScriptedWorker counting;
        counting.failedFiles = failedFiles;
        twoFailing.load().RunPlugins(run, 4, &counting);
        // With 2 failed files the first job sees 2 and the second sees 3, because answer3 has
        // failed in between.
        const QString first = QString::number(failedFiles),
                      second = QString::number(failedFiles + 1);
        EXPECT_EQ(run.GetVar(trace),
                  QStringLiteral("answer3:exec(cod=1,text=,err=%1) answer3:unload(polls=1) "
                                 "answer3b:exec(cod=1,text=,err=%2) answer3b:unload(polls=1)")
                      .arg(first, second));
        ASSERT_EQ(counting.logLines.size(), 2u);
        EXPECT_EQ(counting.logLines[0].second, 2);
        EXPECT_EQ(counting.logLines[1].second, 2);
        EXPECT_EQ(counting.PluginErrorCount, 2);
        // The variable is set before a job runs and so lacks the failure of the last one: with 2
        // failed files it ends at 3, while the worker has counted 2 plug-in errors of its own.
        EXPECT_EQ(run.GetVar(QStringLiteral("Sys_error_count")), second);
        EXPECT_EQ(run.FindVar(QStringLiteral("Sys_error_count"))->isSystem, 1);
    }
}

TEST_F(RunPluginsTest, EachJobStartsFromACleanAnswer) {
    folder.add("answer3").add("silent"); // Order 100, then 200
    folder.load().RunPlugins(vars, 4, &worker);
    ASSERT_EQ(worker.logLines.size(), 2u);
    // silent sets no status. Without the reset in between, its line would repeat level 2 and the
    // text of answer3, and the error count would reach 2.
    EXPECT_EQ(worker.logLines[1],
              std::make_pair(QStringLiteral("        Plugin: \"silent\". Task: \"Docs\". "), 0));
    EXPECT_TRUE(traced().contains(QStringLiteral("silent:exec(cod=1,text=,")));
    EXPECT_EQ(vars.GetVar(QStringLiteral("Sys_cod_status")), QStringLiteral("1"));
    EXPECT_EQ(vars.GetVar(QStringLiteral("Sys_text_status")), QString());
    EXPECT_EQ(worker.PluginErrorCount, 1);
}

TEST_F(RunPluginsTest, OnlyPluginsOfTheStageClassRun) {
    folder.add("class1").add("class2").add("class3").add("class5").add("answer1");
    const TPluginsList list = folder.load();
    // Stage and class number agree for class1, class2 and class5, while stage 4 runs answer1.
    // class3 is in the folder as well and must not show up in any of the four runs.
    const struct {
        int stage;
        const char* runs;
    } stages[] = {{1, "class1"}, {2, "class2"}, {4, "answer1"}, {5, "class5"}};
    for (const auto& s : stages) {
        TVarList run;
        run.CopyFrom(vars);
        ScriptedWorker stageWorker;
        list.RunPlugins(run, s.stage, &stageWorker);
        // Two entries mean one job, its exec and its unload. The split at spaces works because
        // these entries contain none.
        const QStringList jobs = run.GetVar(trace).split(u' ', Qt::SkipEmptyParts);
        ASSERT_EQ(jobs.size(), 2) << s.stage;
        EXPECT_TRUE(jobs[0].startsWith(QString::fromLatin1(s.runs) + QStringLiteral(":exec")))
            << s.stage;
    }
}

TEST_F(RunPluginsTest, AClass3PluginRunsAtNoStage) {
    folder.add("class3");
    const TPluginsList list = folder.load();
    for (const int stage : {1, 2, 4, 5}) {
        list.RunPlugins(vars, stage, &worker);
        // The run without a worker is tried too, since it takes a different path: it does not poll
        // or log.
        list.RunPlugins(vars, stage, nullptr);
    }
    EXPECT_EQ(traced(), QString());
    EXPECT_TRUE(worker.events.isEmpty());
}

TEST_F(RunPluginsTest, WithoutWorkerNoPollingNoLogAndTheAnswerStays) {
    folder.add("class1").add("answer3");
    const TPluginsList list = folder.load();
    list.RunPlugins(vars, 1, nullptr);
    list.RunPlugins(vars, 4, nullptr);
    // err=(none) shows that Sys_error_count does not exist in the list; polls=0 shows that the
    // status was not asked for before the unload.
    EXPECT_EQ(traced(),
              QStringLiteral("class1:exec(cod=1,text=,err=(none)) class1:unload(polls=0) "
                             "answer3:exec(cod=1,text=,err=(none)) answer3:unload(polls=0)"));
    // The "3" of answer3 is still there. With a worker the status would be back at "1".
    EXPECT_EQ(vars.GetVar(QStringLiteral("Sys_cod_status")), QStringLiteral("3"));
    EXPECT_EQ(vars.FindVar(QStringLiteral("Sys_error_count")), nullptr);
}

TEST_F(RunPluginsTest, MissingStatusExportSkipsOnlyTheWorkerJob) {
    folder.add("nostatus");
    const TPluginsList list = folder.load();
    // A run with a worker has to poll the status, so a library lacking that export is passed over
    // before its exec. Not even a step event appears.
    list.RunPlugins(vars, 4, &worker);
    EXPECT_EQ(traced(), QString());
    EXPECT_TRUE(worker.events.isEmpty());
    list.RunPlugins(vars, 4, nullptr);
    EXPECT_TRUE(traced().startsWith(QStringLiteral("nostatus:exec")));
}

TEST_F(RunPluginsTest, LibraryGoneSinceStartUpIsSkipped) {
    folder.add("answer3").add("silent");
    const TPluginsList list = folder.load();
    // The list was loaded while the file existed, so the entry for answer3 is still in it when the
    // run starts. The failed load leaves no log line and counts no error.
    std::filesystem::remove(folder.dir() / "answer3.plu");
    list.RunPlugins(vars, 4, &worker);
    ASSERT_EQ(worker.logLines.size(), 1u);
    EXPECT_TRUE(worker.logLines[0].first.contains(QStringLiteral("\"silent\"")));
    EXPECT_EQ(worker.PluginErrorCount, 0);
}

TEST_F(RunPluginsTest, CopiesUnderTwoNamesBothRun) {
    // The second argument gives the file name. The same library under two names counts as two
    // plug-ins.
    folder.add("answer2", "one.plu").add("answer2", "two.plu");
    folder.load().RunPlugins(vars, 4, &worker);
    EXPECT_EQ(worker.logLines.size(), 2u);
}

TEST_F(RunPluginsTest, StatusIsPolledWithPausesNotInABusyLoop) {
    folder.add("slow"); // finishes 300 ms after PluginExec
    folder.load().RunPlugins(vars, 4, &worker);
    // From "slow:unload(polls=12)" this takes the part after "polls=" and drops the closing
    // parenthesis, leaving "12". Text that is no number turns into 0 and fails the lower bound.
    const QString polls = traced().section(QStringLiteral("polls="), 1).chopped(1);
    EXPECT_GE(polls.toInt(), 2);
    // 60 polls in 300 ms would mean a pause of about 5 ms each.
    EXPECT_LE(polls.toInt(), 60); // a busy loop polls many thousand times
}

TEST_F(RunPluginsTest, ReleasesTheLibraryAfterEachJob) {
    folder.add("answer1").add("class1");
    const TPluginsList list = folder.load();
    list.RunPlugins(vars, 4, &worker);
    list.RunPlugins(vars, 1, nullptr);
    // The list is still alive at this point, so the libraries must have been released by the runs
    // themselves, with a worker and without.
    EXPECT_FALSE(AnyLibraryLoadedFrom(folder.path()));
}

// Gives lower-case digits without a prefix, and "0" for a null pointer, to match the form the
// plug-ins write.
QString hex(const void* pointer) {
    return QString::number(reinterpret_cast<quintptr>(pointer), 16);
}

TEST_F(RunPluginsTest, JobsGetTheHostApplicationAndMainWindow) {
    vars.AddVar(QStringLiteral("Test_host"), QString(), true, false);
    folder.add("answer1").add("class1");
    const TPluginsList list = folder.load();
    // The checks compare addresses alone, so two plain ints can serve as application and window.
    int app = 0, window = 0;

    list.RunPlugins(vars, 4, &worker); // no application object, no window
    EXPECT_EQ(vars.GetVar(QStringLiteral("Test_host")), QStringLiteral("app=0 win=0"));

    SetPluginHost({&app, &window});
    // Covers both paths: answer1 at stage 4 with the worker, class1 at stage 1 without.
    for (PluginWorker* stageWorker :
         {static_cast<PluginWorker*>(&worker), static_cast<PluginWorker*>(nullptr)}) {
        list.RunPlugins(vars, stageWorker ? 4 : 1, stageWorker);
        EXPECT_EQ(vars.GetVar(QStringLiteral("Test_host")),
                  QStringLiteral("app=%1 win=%2").arg(hex(&app), hex(&window)));
    }
    // The host setting outlives this call and would otherwise keep the addresses of two locals.
    // Clearing it also lets the last part show that the running application object is used when no
    // host is set.
    SetPluginHost({});

    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // QCoreApplication keeps references to argc and argv, so both are declared before it and
    // outlive it. It is created this late because the first run needs a process without an
    // application object.
    const QCoreApplication application(argc, argv);
    list.RunPlugins(vars, 4, &worker);
    EXPECT_EQ(vars.GetVar(QStringLiteral("Test_host")),
              QStringLiteral("app=%1 win=0").arg(hex(&application)));
}

} // namespace
} // namespace vst::test
