/*
 * Saves and loads tasks inside an isolated home and compares the variables in memory with what
 * stands in the task's file. Ordinary parameters are entries of the [Plugins] section; those whose
 * names begin with L_ have their text in a section of their own, one numbered entry per line.
 * Checks go through a new IniFile or a new TTask, so they see what was really written. The home is
 * created before the task in each test, so that the task's file belongs to it.
 */
#include "IniFile.h"
#include "IsolatedHome.h"
#include "PluginTestSupport.h"
#include "Task.h"

#include <gtest/gtest.h>

namespace vst::test {
namespace {

const QString crlf = QStringLiteral("\r\n");

// Opens the file anew on each call, so a check made after a save or load sees the result of it.
IniFile taskIni(const TTask& task) {
    return IniFile(task.FileName().toStdString());
}

// Gives the entries in file order with their values as stored, including the leading "~" of
// multi-line text.
std::vector<IniFile::Entry> section(const TTask& task, const char* name) {
    return taskIni(task).Entries(name);
}

// The variable's value, untrimmed, after loading the task afresh.
QString loaded(const QString& taskName, const QString& variable) {
    TTask task(taskName);
    task.LoadFromFile();
    const TVariable* found = task.Vars.FindVar(variable);
    // The text is copied out before the task, which owns the variable, is destroyed. "(missing)"
    // keeps an absent variable apart from an empty one.
    return found ? FromBstr(found->value) : QStringLiteral("(missing)");
}

TEST(TaskPluginParams, MultiLineParameterIsStoredAsNumberedLinesAndReadBackWithBreaks) {
    IsolatedHome home;
    TTask task(QStringLiteral("Mail"));
    task.Vars.AddVar(QStringLiteral("L_Notes"), QStringLiteral("one\r\ntwo\r\nthree"), true, false);
    task.SaveToFile();

    // The entry in [Plugins] merely repeats the name as a marker; the text itself is in
    // Plugins_L_Notes.
    EXPECT_EQ(taskIni(task).ReadString("Plugins", "L_Notes"), "L_Notes");
    EXPECT_EQ(section(task, "Plugins_L_Notes"),
              (std::vector<IniFile::Entry>{{"0", "~one"}, {"1", "~two"}, {"2", "~three"}}));

    // Loading puts a break after every line, also after the last one, which had none. Saving that
    // value again yields the same three lines, since a final break does not start a fourth.
    EXPECT_EQ(loaded(QStringLiteral("Mail"), QStringLiteral("L_Notes")),
              QStringLiteral("one\r\ntwo\r\nthree\r\n"));
}

TEST(TaskPluginParams, LineBreaksOfEveryKindSplitAMultiLineValue) {
    // "\r\n", a lone "\n" and a lone "\r" each end one line. A blank line is stored as a bare "~",
    // and the "~" in front keeps leading spaces from being trimmed when the file is read. An empty
    // value gives no entries.
    const struct {
        const char* value;
        std::vector<IniFile::Entry> lines;
    } cases[] = {
        {"a\r\nb\r\n", {{"0", "~a"}, {"1", "~b"}}},
        {"a\nb\rc", {{"0", "~a"}, {"1", "~b"}, {"2", "~c"}}},
        {"  indented\r\n\r\nafter blank",
         {{"0", "~  indented"}, {"1", "~"}, {"2", "~after blank"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // A new home for each case, so no numbered lines of the previous one can be in the file.
        IsolatedHome home;
        TTask task(QStringLiteral("Split"));
        task.Vars.AddVar(QStringLiteral("L_Text"), QString::fromUtf8(c.value), true, false);
        task.SaveToFile();
        EXPECT_EQ(section(task, "Plugins_L_Text"), c.lines) << c.value;
    }
}

TEST(TaskPluginParams, OnlyACapitalLMakesAParameterMultiLine) {
    IsolatedHome home;
    TTask task(QStringLiteral("Case"));
    task.Vars.AddVar(QStringLiteral("l_notes"), QStringLiteral("plain"), true, false);
    task.Vars.AddVar(QStringLiteral("Opticum_Drive"), QStringLiteral("2"), true, false);
    task.Vars.AddVar(QStringLiteral("Sys_task_name"), QStringLiteral("Case"), true, true);
    task.SaveToFile();

    // The list is complete: Sys_task_name, added with its last flag true, is not written to the
    // file.
    EXPECT_EQ(section(task, "Plugins"),
              (std::vector<IniFile::Entry>{{"l_notes", "plain"}, {"Opticum_Drive", "2"}}));
    EXPECT_FALSE(taskIni(task).HasSection("Plugins_l_notes"));
    EXPECT_EQ(loaded(QStringLiteral("Case"), QStringLiteral("l_notes")), QStringLiteral("plain"));
}

TEST(TaskPluginParams, SavingKeepsKeysTheTaskNoLongerHas) {
    IsolatedHome home;
    home.writeTask(QStringLiteral("Keep"), "[Plugins]\nOld_Plugin_Key=5\n");
    TTask task(QStringLiteral("Keep"));
    task.Vars.AddVar(QStringLiteral("New"), QStringLiteral("1"), true, false);
    task.SaveToFile();
    // Saving merges into the existing section: the unknown key stays in front and the new one is
    // added after it.
    EXPECT_EQ(section(task, "Plugins"),
              (std::vector<IniFile::Entry>{{"Old_Plugin_Key", "5"}, {"New", "1"}}));
}

TEST(TaskPluginParams, LoadingKeepsValuesAlreadyInMemory) {
    IsolatedHome home;
    home.writeTask(QStringLiteral("Mem"), "[Plugins]\nOpticum_Enable=0\nOpticum_Speed=3\n");
    TTask task(QStringLiteral("Mem"));
    task.Vars.AddVar(QStringLiteral("Opticum_Enable"), QStringLiteral("1"), true, true);
    task.LoadFromFile();
    // The file says 0, but the value in memory wins. Loading still clears the isSystem mark, so
    // the variable counts as an ordinary parameter from then on.
    EXPECT_EQ(task.Vars.GetVar(QStringLiteral("Opticum_Enable")), QStringLiteral("1"));
    EXPECT_EQ(task.Vars.FindVar(QStringLiteral("Opticum_Enable"))->isSystem, 0);
    EXPECT_EQ(task.Vars.GetVar(QStringLiteral("Opticum_Speed")), QStringLiteral("3"));
    EXPECT_EQ(task.Vars.FindVar(QStringLiteral("Opticum_Speed"))->isSystem, 0);
}

TEST(TaskPluginParams, LegacyMailMessageMovesToItsMultiLineParameter) {
    IsolatedHome home;
    home.writeTask(QStringLiteral("Legacy"), "[Plugins]\nToMail_Message=Backup is ready\n");
    TTask task(QStringLiteral("Legacy"));
    task.LoadFromFile();

    // No break at the end here: the value was moved in memory and not read back from numbered
    // lines.
    EXPECT_EQ(task.Vars.GetVar(QStringLiteral("L_ToMail_Message")),
              QStringLiteral("Backup is ready"));
    EXPECT_EQ(task.Vars.GetVar(QStringLiteral("ToMail_Message")),
              QStringLiteral("Backup is ready"));
    // Loading alone has already rewritten the file; no save has been called so far.
    EXPECT_EQ(section(task, "Plugins"),
              (std::vector<IniFile::Entry>{{"L_ToMail_Message", "L_ToMail_Message"}}));
    EXPECT_EQ(section(task, "Plugins_L_ToMail_Message"),
              (std::vector<IniFile::Entry>{{"0", "~Backup is ready"}}));

    // The plain parameter is written back by the next save and moved again by the next
    // load, which keeps the multi-line value the task has by then.
    task.Vars.SetVar(QStringLiteral("L_ToMail_Message"), QStringLiteral("Edited"));
    task.SaveToFile();
    EXPECT_EQ(taskIni(task).ReadString("Plugins", "ToMail_Message"), "Backup is ready");
    // The text now comes from a numbered line and so ends in a break. This load also moves the old
    // key out of the file again, which the next check relies on.
    EXPECT_EQ(loaded(QStringLiteral("Legacy"), QStringLiteral("L_ToMail_Message")),
              QStringLiteral("Edited") + crlf);
    EXPECT_FALSE(taskIni(task).Value("Plugins", "ToMail_Message").has_value());
}

TEST(TaskPluginParams, EmptyLegacyMailMessageStaysPut) {
    IsolatedHome home;
    home.writeTask(QStringLiteral("Blank"), "[Plugins]\nToMail_Message=\n");
    TTask task(QStringLiteral("Blank"));
    task.LoadFromFile();
    EXPECT_EQ(task.Vars.FindVar(QStringLiteral("L_ToMail_Message")), nullptr);
    // has_value() tells a key with an empty value from one that is gone.
    EXPECT_TRUE(taskIni(task).Value("Plugins", "ToMail_Message").has_value());
}

} // namespace
} // namespace vst::test
