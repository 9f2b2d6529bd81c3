/*
 * Tests what a task's INI file holds and how it reads back: defaults, tolerance for bad values,
 * older forms and the results of runs. Most tests save or write a file in an isolated home, load
 * it into a second TTask of the same name, and compare fields or the raw file text. Saving a task
 * and writing a run's result are separate paths: SaveToFile stores the settings, while
 * WriteRunStart and WriteRunResult change just their own keys. Settings such as Verify, the keep
 * rules and the chain limits stay out of the file at their defaults.
 */
#include "FaultInjection.h"
#include "IniFile.h"
#include "IsolatedHome.h"
#include "Paths.h"
#include "Task.h"
#include "TasksList.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

namespace vst {
namespace {

// Gives the stored text as it is, so a test can see what is in the file without the defaults and
// conversions that loading adds.
std::string fileText(const TTask& task) {
    return test::readFile(task.FileName().toStdString());
}

TEST(TaskFile, MissingKeysGiveDefaults) {
    test::IsolatedHome home;
    // The file exists but has no section a task reads, so the values below come from the defaults
    // for missing keys and not from a failed open.
    home.writeTask(QStringLiteral("Empty"), "[Other]\nx=1\n");
    TTask task(QStringLiteral("Empty"));
    task.LoadFromFile();
    EXPECT_EQ(task.DTFormat, 1);
    EXPECT_EQ(task.CompressionLevel, 7);
    EXPECT_TRUE(task.IsWarning);
    EXPECT_EQ(task.MinWarning, 1);
    EXPECT_EQ(task.MaxSize, 500u);
    EXPECT_FALSE(task.NotSubDir);
    // Checked as a literal, so a change to the date that stands for no run yet fails here.
    EXPECT_EQ(task.PDateTime, QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)));
    EXPECT_EQ(task.PResult, QStringLiteral("Unknown"));
    EXPECT_TRUE(task.Schedule.empty());
}

// A bad value costs just its own key and does not stop the load. Here x is no number, 70000 is
// above the 65535 that MinWarning can hold, -5 is negative for an unsigned size, and an empty
// level counts as no number as well.
TEST(TaskFile, BadNumbersReadAsDefaults) {
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("Bad"), "[Parameters]\nDTFormat=x\nMinWarning=70000\nMaxSize=-5\n"
                                          "CompressionLevel=\nPDateTime=not a date\n");
    TTask task(QStringLiteral("Bad"));
    task.LoadFromFile();
    EXPECT_EQ(task.DTFormat, 1);
    EXPECT_EQ(task.MinWarning, 1);
    EXPECT_EQ(task.MaxSize, 500u);
    EXPECT_EQ(task.CompressionLevel, 7);
    EXPECT_EQ(task.PDateTime, TTask::NeverRan());
}

TEST(TaskFile, ScheduleLinesReadLeniently) {
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("S"), "[Schedule]\n"
                                        "0=~0,23:59:00,31,0,12\n"
                                        "1=~-1,02:30:00\n"
                                        "2=~maybe,02:30:00,0,0,0\n"
                                        "3=~-1,99:00:00,0,0,0\n"
                                        "4=~-1,10:00:00,70000,0,0\n"
                                        "5=~True,2:30:00 PM,x,7,\n");
    TTask task(QStringLiteral("S"));
    task.LoadFromFile();
    ASSERT_EQ(task.Schedule.size(), 3u);
    const TSheldueLine& a = *task.Schedule[0];
    EXPECT_FALSE(a.Enabled);
    EXPECT_EQ(a.Time, QTime(23, 59));
    EXPECT_EQ(a.Day, 31);
    EXPECT_EQ(a.Weekday, 0);
    EXPECT_EQ(a.Month, 12);
    const TSheldueLine& b = *task.Schedule[1]; // two fields: every day
    EXPECT_TRUE(b.Enabled);
    EXPECT_EQ(b.Time, QTime(2, 30));
    EXPECT_EQ(b.Day + b.Weekday + b.Month, 0);
    const TSheldueLine& c = *task.Schedule[2];
    EXPECT_EQ(c.Time, QTime(14, 30));
    EXPECT_EQ(c.Day, 0);
    EXPECT_EQ(c.Weekday, 7);
    // The line points back at the object it was loaded into, so it is of use just as long as that
    // task lives.
    EXPECT_EQ(c.Task, &task);
}

TEST(TaskFile, LegacySingleLineWarningMovesToItsOwnSection) {
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("Old"),
                   "[Parameters]\nArcName=Old\nTextWarning=Close your files\n");
    TTask task(QStringLiteral("Old"));
    // Loading an old file also writes it: the text moves to its own section in the newer form with
    // tildes, and the old key goes.
    task.LoadFromFile();
    EXPECT_EQ(task.TextWarning, QStringList{QStringLiteral("Close your files")});
    // Opened after the load to see what is on disk. The other keys must come through the rewrite
    // unchanged.
    const IniFile ini(task.FileName().toStdString());
    EXPECT_FALSE(ini.Value("Parameters", "TextWarning").has_value());
    EXPECT_EQ(ini.ReadString("TextWarning", "0"), "~Close your files");
    EXPECT_EQ(ini.ReadString("Parameters", "ArcName"), "Old");
}

// A task file that cannot be rewritten still loads: the converted task lives in memory and
// the failure goes to the log.
TEST(TaskFile, LegacyWarningLoadsWhenTheConversionCannotBeSaved) {
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("Old"),
                   "[Parameters]\nArcName=Old\nTextWarning=Close your files\n");
    // Made after the task file is written, since writing it needs the folder to be writable.
    const test::ReadOnlyFolder readOnly(home.tasks());
    // If the folder stayed writable the conversion would succeed, and the log line looked for
    // below would not be there.
    if (!readOnly.active())
        GTEST_SKIP() << "no way to make a read-only folder here";
    TTasksList tasks;
    ASSERT_NO_THROW(tasks.LoadAll());
    ASSERT_EQ(tasks.Count(), 1);
    EXPECT_EQ(tasks.At(0)->TextWarning, QStringList{QStringLiteral("Close your files")});
    // The searched text stops before the reason of the failure, which depends on the system.
    EXPECT_NE(test::readFile(LogFile().toStdString())
                  .find("Task: \"Old\". The task file cannot be converted: "),
              std::string::npos);
}

// A password sealed under a lost key never reads as an empty password that a save would
// then store: the task says it needs its password and keeps the stored form.
TEST(TaskFile, UnreadablePasswordIsKeptUntilANewOneIsSet) {
    test::IsolatedHome home;
    // It has the prefix and Base64 form of a sealed password, but the bytes were not sealed with a
    // key of this home, so opening it must fail.
    const std::string sealed = "vstsealed1:" + QByteArray(60, 'x').toBase64().toStdString();
    home.writeTask(QStringLiteral("Locked"), "[Parameters]\nArcName=L\nPassword=" + sealed + "\n");
    TTask task(QStringLiteral("Locked"));
    task.LoadFromFile();
    EXPECT_TRUE(task.PasswordUnreadable());
    EXPECT_FALSE(task.PasswordProblem.isEmpty());
    // An unrelated change followed by a save is the risky step: the password in memory is not the
    // real one, so the stored text has to be written back exactly as it was.
    task.ArcName = QStringLiteral("Renamed");
    task.SaveToFile();
    EXPECT_EQ(IniFile(task.FileName().toStdString()).ReadString("Parameters", "Password"), sealed);

    // Setting a password ends the unreadable state, and from then on a save may replace the stored
    // form.
    task.SetPassword(QStringLiteral("new one"));
    EXPECT_FALSE(task.PasswordUnreadable());
    task.SaveToFile();
    TTask reloaded(QStringLiteral("Locked"));
    reloaded.LoadFromFile();
    EXPECT_FALSE(reloaded.PasswordUnreadable());
    EXPECT_EQ(reloaded.Password, QStringLiteral("new one"));
}

// The values stand apart from the defaults or at the edge of their range, so a field that is
// dropped or cut short shows up. 4,000,000,000 does not fit a signed 32-bit number, 65535 is the
// top of 16 bits, and a compression level of 0 must not be taken for a missing key, which would
// give 7.
TEST(TaskFile, SaveAndLoadRoundTripEveryStoredField) {
    test::IsolatedHome home;
    TTask task(QStringLiteral("Round"));
    task.ArcName = QStringLiteral("Docs");
    task.DTFormat = 9;
    task.TargetPath = QStringLiteral("/srv/backup");
    task.TemporaryPath = QStringLiteral("/tmp");
    task.MaxSize = 4000000000u;
    task.CompressionLevel = 0;
    task.Mode = 2;
    task.Password = QStringLiteral("s3cret");
    task.Encryption = kEncryptionAes256;
    task.IsWarning = false;
    task.NotSubDir = true;
    // An empty first line and leading blanks are what a plain INI value would most easily lose.
    task.TextWarning = {QString(), QStringLiteral("  indented"), QStringLiteral("last")};
    task.MinWarning = 65535;
    // The placeholder comes back as typed, so loading and saving do not expand it.
    task.Include = {QStringLiteral("%HOME%/Docs"), QStringLiteral("/etc/*.conf")};
    task.Exclude = {QStringLiteral("*.tmp")};
    task.CopyTo = {QStringLiteral("/mnt/usb")};
    task.Tab = 3;
    task.AddScheduleLine({QTime(2, 30), 0, 1, 0, true});
    task.AddScheduleLine({QTime(23, 59, 59), 31, 0, 12, false});
    task.SaveToFile();

    // The password must not stand in the file in plain text.
    EXPECT_EQ(fileText(task).find("s3cret"), std::string::npos);
    TTask loaded(QStringLiteral("Round"));
    loaded.LoadFromFile();
    EXPECT_EQ(loaded.ArcName, task.ArcName);
    EXPECT_EQ(loaded.DTFormat, 9);
    EXPECT_EQ(loaded.TargetPath, task.TargetPath);
    EXPECT_EQ(loaded.TemporaryPath, task.TemporaryPath);
    EXPECT_EQ(loaded.MaxSize, 4000000000u);
    EXPECT_EQ(loaded.CompressionLevel, 0);
    EXPECT_EQ(loaded.Mode, 2);
    EXPECT_EQ(loaded.Password, QStringLiteral("s3cret"));
    EXPECT_EQ(loaded.Encryption, kEncryptionAes256);
    EXPECT_FALSE(loaded.IsWarning);
    EXPECT_TRUE(loaded.NotSubDir);
    EXPECT_EQ(loaded.TextWarning, task.TextWarning);
    EXPECT_EQ(loaded.MinWarning, 65535);
    EXPECT_EQ(loaded.Include, task.Include);
    EXPECT_EQ(loaded.Exclude, task.Exclude);
    EXPECT_EQ(loaded.CopyTo, task.CopyTo);
    EXPECT_EQ(loaded.Tab, 3);
    ASSERT_EQ(loaded.Schedule.size(), 2u);
    EXPECT_EQ(loaded.Schedule[1]->Time, QTime(23, 59, 59));
    EXPECT_EQ(loaded.Schedule[1]->Day, 31);
    EXPECT_FALSE(loaded.Schedule[1]->Enabled);
    EXPECT_EQ(loaded.Schedule[0]->Weekday, 1);
}

// Traditional encryption is the default and leaves no key behind; only 1 means AES.
TEST(TaskFile, EncryptionKeyIsWrittenOnlyForAes) {
    test::IsolatedHome home;
    TTask task(QStringLiteral("E"));
    task.SaveToFile();
    EXPECT_EQ(fileText(task).find("Encryption"), std::string::npos);
    task.Encryption = kEncryptionAes256;
    task.SaveToFile();
    EXPECT_NE(fileText(task).find("Encryption=1\n"), std::string::npos);
    // Going back to the default takes the key out again instead of writing another number.
    task.Encryption = kEncryptionTraditional;
    task.SaveToFile();
    EXPECT_EQ(fileText(task).find("Encryption"), std::string::npos);

    // An empty, unknown or unreadable value falls back to traditional encryption, and the load
    // goes on.
    for (const auto& [text, aes] :
         {std::pair{"", false}, {"1", true}, {"2", false}, {"x", false}}) {
        home.writeTask(QStringLiteral("E"), std::string("[Parameters]\nEncryption=") + text + "\n");
        TTask loaded(QStringLiteral("E"));
        loaded.LoadFromFile();
        EXPECT_EQ(loaded.UsesAes(), aes) << text;
    }
}

TEST(TaskFile, ScheduleLineIsWrittenInTheUsersTimeFormat) {
    test::IsolatedHome home;
    // The default locale holds for the whole process, so it is put back right after the save,
    // before the check can fail.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    TTask task(QStringLiteral("W"));
    task.AddScheduleLine({QTime(2, 30), 0, 1, 0, true});
    task.AddScheduleLine({QTime(2, 30), 0, 1, 0, true});
    task.AddScheduleLine({QTime(2, 30), 0, 1, 0, true});
    task.SaveToFile();
    QLocale::setDefault(QLocale::system());
    // Key 2 is the third of three equal lines, so duplicates are kept and numbered from 0. The
    // flag for enabled is written as -1, followed by time, day, weekday and month.
    EXPECT_EQ(IniFile(task.FileName().toStdString()).ReadString("Schedule", "2"),
              "~-1,02:30:00,0,1,0");
}

TEST(TaskFile, SaveNeverTouchesTheRunResultAndPlainPasswordsGetProtected) {
    test::IsolatedHome home;
    home.writeTask(QStringLiteral("Ran"),
                   "[Parameters]\nPassword=plain old\nPDateTime=2024-03-05 14:07:09\n"
                   "PResult=Success\n");
    TTask task(QStringLiteral("Ran"));
    task.LoadFromFile();
    EXPECT_EQ(task.Password, QStringLiteral("plain old"));
    // The task in memory now disagrees with the file. If a save wrote this field, an open task
    // could overwrite the result of a run that ended in the meantime.
    task.PResult = QStringLiteral("Errors"); // in memory only
    task.SaveToFile();
    const std::string text = fileText(task);
    EXPECT_NE(text.find("PDateTime=2024-03-05 14:07:09"), std::string::npos);
    EXPECT_NE(text.find("PResult=Success"), std::string::npos);
    // The plain password loads as it stands, and the next save replaces it with the protected
    // form. Loading once more shows that it can still be read.
    EXPECT_EQ(text.find("plain old"), std::string::npos);
    TTask again(QStringLiteral("Ran"));
    again.LoadFromFile();
    EXPECT_EQ(again.Password, QStringLiteral("plain old"));
}

// Off is the default and leaves the file as it was before the setting existed.
TEST(TaskFile, VerifyIsStoredOnlyWhenOn) {
    test::IsolatedHome home;
    TTask task(QStringLiteral("V"));
    task.SaveToFile();
    // Kept whole, so the last check covers the entire file. A key left behind as Verify=0 would
    // already fail it.
    const std::string before = fileText(task);
    EXPECT_EQ(before.find("Verify"), std::string::npos) << before;
    task.Verify = true;
    task.SaveToFile();
    EXPECT_NE(fileText(task).find("Verify=1"), std::string::npos) << fileText(task);
    TTask loaded(QStringLiteral("V"));
    loaded.LoadFromFile();
    EXPECT_TRUE(loaded.Verify);
    loaded.Verify = false;
    loaded.SaveToFile();
    EXPECT_EQ(fileText(loaded), before);
}

// Rules that are off leave the file as a task without them has it; a bad number is off.
TEST(TaskFile, KeepRulesAreStoredOnlyWhenSet) {
    test::IsolatedHome home;
    TTask task(QStringLiteral("K"));
    task.SaveToFile();
    const std::string before = fileText(task);
    EXPECT_EQ(before.find("Keep"), std::string::npos) << before;
    // Weekly is left at 0, which means the rule is off, so no KeepWeekly key may appear beside the
    // three others.
    task.Keep = {.Last = 3, .Daily = 7, .Weekly = 0, .Monthly = 12};
    task.SaveToFile();
    const std::string with = fileText(task);
    for (const char* line : {"KeepLast=3", "KeepDaily=7", "KeepMonthly=12"})
        EXPECT_NE(with.find(line), std::string::npos) << line << "\n" << with;
    EXPECT_EQ(with.find("KeepWeekly"), std::string::npos) << with;
    TTask loaded(QStringLiteral("K"));
    loaded.LoadFromFile();
    EXPECT_EQ(loaded.Keep, task.Keep);
    // An empty set of rules has to remove the keys stored before, not just skip writing them.
    loaded.Keep = {};
    loaded.SaveToFile();
    EXPECT_EQ(fileText(loaded), before);

    IniFile ini(task.FileName().toStdString());
    // Written through IniFile directly to put a number into the file that a task's own rules would
    // not produce. Loading into the used object also shows that old values do not linger.
    ini.WriteInt("Parameters", "KeepDaily", -4);
    ini.Save();
    loaded.LoadFromFile();
    EXPECT_FALSE(loaded.Keep.Any());
}

// The chain settings of incremental tasks: the defaults stay out of the file.
TEST(TaskFile, ChainSettingsAreStoredOnlyWhenNotTheDefault) {
    test::IsolatedHome home;
    TTask task(QStringLiteral("C"));
    task.SaveToFile();
    const std::string before = fileText(task);
    EXPECT_EQ(before.find("FullEvery"), std::string::npos) << before;
    EXPECT_EQ(before.find("ChainMax"), std::string::npos) << before;
    // Unlike in the keep rules, 0 is a setting of its own for FullEvery and is stored, because
    // what stays out of the file is the default and not zero.
    task.FullEvery = 0;
    task.ChainMax = 5;
    task.SaveToFile();
    const std::string with = fileText(task);
    for (const char* line : {"FullEvery=0", "ChainMax=5"})
        EXPECT_NE(with.find(line), std::string::npos) << line << "\n" << with;
    TTask loaded(QStringLiteral("C"));
    loaded.LoadFromFile();
    EXPECT_EQ(loaded.FullEvery, 0);
    EXPECT_EQ(loaded.ChainMax, 5);
    loaded.FullEvery = kDefaultFullEvery;
    loaded.ChainMax = kDefaultChainMax;
    loaded.SaveToFile();
    EXPECT_EQ(fileText(loaded), before);

    IniFile ini(task.FileName().toStdString());
    // The lower limits differ: -1 is too small for FullEvery, which accepts 0, while 0 is already
    // too small for ChainMax. Both read as their defaults.
    ini.WriteInt("Parameters", "FullEvery", -1);
    ini.WriteInt("Parameters", "ChainMax", 0);
    ini.Save();
    loaded.LoadFromFile();
    EXPECT_EQ(loaded.FullEvery, kDefaultFullEvery);
    EXPECT_EQ(loaded.ChainMax, kDefaultChainMax);
}

TEST(TaskFile, RunResultsAreWrittenKeyByKey) {
    test::IsolatedHome home;
    TTask task(QStringLiteral("R"));
    task.ArcName = QStringLiteral("R");
    task.SaveToFile();
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The start stores its time together with "Errors", and the result replaces that at the end.
    // If the second call never comes, the file goes on saying "Errors". No SaveToFile is needed in
    // between, and the other keys stay, as ArcName shows.
    EXPECT_TRUE(task.WriteRunStart(start, QStringLiteral("Errors")));
    EXPECT_TRUE(task.WriteRunResult(QStringLiteral("Success")));
    TTask loaded(QStringLiteral("R"));
    loaded.LoadFromFile();
    EXPECT_EQ(loaded.PDateTime, start);
    EXPECT_EQ(loaded.PResult, QStringLiteral("Success"));
    EXPECT_EQ(loaded.ArcName, QStringLiteral("R"));
}

// A task removed while it ran must not come back as a file with only the run's keys.
TEST(TaskFile, RunResultsNeverMakeARemovedTaskFileAgain) {
    test::IsolatedHome home;
    TTask task(QStringLiteral("Gone"));
    task.SaveToFile();
    ASSERT_TRUE(QFile::remove(task.FileName()));
    // Both calls report false when there is no file to change and must not create one. The result
    // still reaches the object, so the program can show how the run ended.
    EXPECT_FALSE(task.WriteRunStart(QDateTime::currentDateTime(), QStringLiteral("Errors")));
    EXPECT_FALSE(task.WriteRunResult(QStringLiteral("Success")));
    EXPECT_FALSE(QFileInfo::exists(task.FileName()));
    EXPECT_EQ(task.PResult, QStringLiteral("Success")) << "the task in memory still knows";
}

TEST(TaskFile, TemplateDefaults) {
    test::IsolatedHome home;
    TTask fresh;
    // Nothing has been saved to this home's settings file yet, so the built-in defaults have to
    // come out, the same as for a task file without the keys.
    LoadTemplateDefaults(fresh, SettingsFile());
    EXPECT_EQ(fresh.DTFormat, 1);
    EXPECT_EQ(fresh.MaxSize, 500u);
    fresh.DTFormat = 4;
    fresh.MaxSize = 42;
    fresh.NotSubDir = true;
    // The values go to the settings file and not to a task file, and a new task without a name
    // picks them up from there.
    SaveTemplateDefaults(fresh, SettingsFile());
    TTask next;
    LoadTemplateDefaults(next, SettingsFile());
    EXPECT_EQ(next.DTFormat, 4);
    EXPECT_EQ(next.MaxSize, 42u);
    EXPECT_TRUE(next.NotSubDir);
}

} // namespace
} // namespace vst
