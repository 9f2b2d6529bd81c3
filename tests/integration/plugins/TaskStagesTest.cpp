#include "IsolatedHome.h"
#include "Options.h"
#include "PluginStages.h"
#include "PluginTestSupport.h"
#include "Task.h"

#include <gtest/gtest.h>

#include <thread>

namespace vst::test {
namespace {

// A task read from its file runs its start and end stages on a worker thread, as a
// backup run does: the jobs see the task's parameters and the run's values, and the
// task file keeps the parameters but none of the run's values.
TEST(TaskStages, JobsOfARunSeeTheTaskFileParametersAndTheSettings) {
    IsolatedHome home;
    home.writeTask(QStringLiteral("Docs"), "[Parameters]\nTargetPath=/backup\n"
                                           "[Include]\n0=~/home/ann/Docs\n"
                                           "[Plugins]\nL_Notes=L_Notes\nOpticum_Enable=1\n"
                                           "[Plugins_L_Notes]\n0=~first line\n1=~second line\n");
    TTask task(QStringLiteral("Docs"));
    task.LoadFromFile();
    OptionsList options;
    options.Set(QStringLiteral("Option_is_error"), QStringLiteral("2"));

    PluginFolder folder;
    folder.add("echo").add("class2").add("answer3", "Burner.plu");
    const TPluginsList plugins = folder.load();
    ScriptedWorker worker;
    worker.failedFiles = 1;

    std::thread run([&] {
        FillSysVars(task, options);
        plugins.RunPlugins(task.Vars, 2, &worker);
        FillSysVars(task, options);
        plugins.RunPlugins(task.Vars, 4, &worker);
    });
    run.join();

    const std::vector<std::pair<QString, int>> expected = {
        {QStringLiteral("        Plugin: \"class2\". Task: \"Docs\". "), 0},
        {QStringLiteral("        Plugin: \"answer3\". Task: \"Docs\". drive missing"), 2},
        {QStringLiteral("        Plugin: \"echo\". Task: \"Docs\". first line\r\nsecond line"), 0},
    };
    EXPECT_EQ(worker.logLines, expected);
    EXPECT_EQ(worker.PluginErrorCount, 1);
    EXPECT_EQ(task.Vars.GetVar(QStringLiteral("Option_is_error")), QStringLiteral("2"));

    task.SaveToFile();
    TTask reread(QStringLiteral("Docs"));
    reread.LoadFromFile();
    EXPECT_EQ(reread.Vars.GetVar(QStringLiteral("Opticum_Enable")), QStringLiteral("1"));
    EXPECT_EQ(reread.Vars.GetVar(QStringLiteral("L_Notes")),
              QStringLiteral("first line\r\nsecond line"));
    EXPECT_EQ(reread.Vars.FindVar(QStringLiteral("Sys_task_name")), nullptr);
    EXPECT_EQ(reread.Vars.FindVar(QStringLiteral("Option_is_error")), nullptr);
}

} // namespace
} // namespace vst::test
