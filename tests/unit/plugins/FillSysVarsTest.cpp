/*
 * Checks which variables a task holds after FillSysVars and in what order: the task's own
 * variable, then the description of the task, then the options. The first test compares the whole
 * list by position, name, value and system mark; the second covers the warning flag when it is on.
 */
#include "Options.h"
#include "PluginStages.h"
#include "Task.h"

#include <gtest/gtest.h>

namespace vst::test {
namespace {

TEST(FillSysVars, DescribesTheTaskThenCopiesEverySetting) {
    TTask task(QStringLiteral("Docs"));
    task.Include = {QStringLiteral("/home/ann/Docs"), QStringLiteral("/etc/*.conf")};
    task.TargetPath = QStringLiteral("/backup");
    task.TemporaryPath = QStringLiteral("/tmp/vst");
    task.IsWarning = false;
    task.TextWarning = {QStringLiteral("Insert the disc"), QStringLiteral("now")};
    task.MinWarning = 15;
    task.Vars.AddVar(QStringLiteral("Opticum_Enable"), QStringLiteral("1"), true, false);
    // Two system variables start with outdated values. The call must replace them, not add second
    // ones: 3 becomes 1 and the text becomes empty.
    task.Vars.AddVar(QStringLiteral("Sys_cod_status"), QStringLiteral("3"), true, true);
    task.Vars.AddVar(QStringLiteral("Sys_text_status"), QStringLiteral("stale"), true, true);
    OptionsList options;
    options.Set(QStringLiteral("Option_is_error"), QStringLiteral("2"));
    options.Set(QStringLiteral("Opticum_ImageFileName"), QStringLiteral("/tmp/image.iso"));

    FillSysVars(task, options);

    const QString crlf = QStringLiteral("\r\n");
    // Lists are joined with a line break after every entry, the last included, so two entries give
    // two breaks and an empty list gives an empty string. The status variables come before the
    // task name.
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("Opticum_Enable"), QStringLiteral("1")},
        {QStringLiteral("Sys_cod_status"), QStringLiteral("1")},
        {QStringLiteral("Sys_text_status"), QString()},
        {QStringLiteral("Sys_task_name"), QStringLiteral("Docs")},
        {QStringLiteral("Sys_include_list"),
         QStringLiteral("/home/ann/Docs") + crlf + QStringLiteral("/etc/*.conf") + crlf},
        {QStringLiteral("Sys_exclude_list"), QString()},
        {QStringLiteral("Sys_target_path"), QStringLiteral("/backup")},
        {QStringLiteral("Sys_temp_path"), QStringLiteral("/tmp/vst")},
        {QStringLiteral("Sys_is_warning"), QStringLiteral("0")},
        {QStringLiteral("Sys_text_warning"),
         QStringLiteral("Insert the disc") + crlf + QStringLiteral("now") + crlf},
        {QStringLiteral("Sys_time_warning"), QStringLiteral("15")},
        {QStringLiteral("Option_is_error"), QStringLiteral("2")},
        {QStringLiteral("Opticum_ImageFileName"), QStringLiteral("/tmp/image.iso")},
    };
    // Ends the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(task.Vars.Count(), expected.size());
    for (int i = 0; i < task.Vars.Count(); ++i) {
        EXPECT_EQ(task.Vars.NameAt(i), expected[i].first);
        EXPECT_EQ(task.Vars.ValueAt(i), expected[i].second) << qPrintable(expected[i].first);
        // Only the first variable, Opticum_Enable, stays a non-system one; the copied options are
        // marked as system too, whatever their names.
        EXPECT_EQ(task.Vars.At(i)->isSystem, i == 0 ? 0 : 1) << qPrintable(expected[i].first);
    }
}

TEST(FillSysVars, WarningFlagIsOneWhenOn) {
    TTask task(QStringLiteral("T"));
    task.IsWarning = true;
    // An empty options list is valid input; the task's description is filled in regardless.
    FillSysVars(task, OptionsList());
    EXPECT_EQ(task.Vars.GetVar(QStringLiteral("Sys_is_warning")), QStringLiteral("1"));
}

} // namespace
} // namespace vst::test
