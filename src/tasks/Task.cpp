/*
 * Moves a backup task between memory and its ini file. Loading is forgiving: a number that is
 * absent or out of range takes its default, and a bad schedule line is dropped. Saving opens the
 * file, changes its keys in memory and writes them with one final Save. The start and result of a
 * run take a narrower path through WriteRunKeys, so a run does not write the task's other
 * settings. The template functions at the end carry a few defaults for tasks through a separate
 * ini file.
 */
#include "Task.h"

#include "AtomicFile.h"
#include "HtmlLog.h"
#include "IniFile.h"
#include "LocaleFormat.h"
#include "Paths.h"
#include "ProtectedValue.h"
#include "TaskPluginParams.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <limits>

namespace vst {
namespace {

const char* const parameters = "Parameters";

std::string key(const char* name) {
    return name;
}

// The fallback stands in only when there is no value at all; a value that comes back empty stays
// empty.
QString readText(const IniFile& ini, const char* name, const QString& fallback = {}) {
    const auto value = ini.Value(parameters, name);
    return value ? QString::fromStdString(*value) : fallback;
}

// A stored number inside [low, high]; anything else reads as the fallback.
long long readNumber(const IniFile& ini, const char* name, long long fallback, long long low,
                     long long high) {
    const long long value = ini.ReadInt(parameters, name, fallback);
    // Out-of-range numbers are not clamped to the nearest limit: a MinWarning of 70000 reads as 1,
    // not as 65535. The limits also make the callers' narrowing casts lossless.
    return value >= low && value <= high ? value : fallback;
}

// Any number other than 0 counts as true, -1 included, so the full range is let through.
bool readTruth(const IniFile& ini, const char* name, bool fallback) {
    return readNumber(ini, name, fallback ? 1 : 0, std::numeric_limits<long long>::min(),
                      std::numeric_limits<long long>::max()) != 0;
}

void writeText(IniFile& ini, const char* name, const QString& value) {
    ini.WriteString(parameters, key(name), value.toStdString());
}

// A key at its default stays out of the file, so files of tasks that never set it do not change.
void writeUnlessDefault(IniFile& ini, const char* name, int value, int fallback) {
    // Deleting matters as much as not writing: a value set back to its default would otherwise
    // leave the old key in the file, to be read again at the next load.
    if (value != fallback)
        ini.WriteInt(parameters, name, value);
    else
        ini.DeleteKey(parameters, name);
}

// An empty field or "abc" gives 0, which matches any day, weekday or month. A number outside the
// range, such as -1 or 70000, gives no value and makes FromText reject the whole line.
std::optional<std::uint16_t> scheduleNumber(const QString& field) {
    if (field.trimmed().isEmpty())
        return 0;
    const auto number = IniFile::ParseInt(field.toStdString());
    if (!number)
        return 0; // a non-numeric field means "any"
    // Tested before the cast, which would turn 65536 into 0 and so into "any".
    if (*number < 0 || *number > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

} // namespace

// The first arg call fills %1 and %2 together, then each later one fills the lowest marker left.
// An enabled line for the 15th of any month starts with "-1," and ends in ",15,0,0".
QString TSheldueLine::ToText() const {
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(Enabled ? QStringLiteral("-1") : QStringLiteral("0"), FormatLongTime(Time))
        .arg(Day)
        .arg(Weekday)
        .arg(Month);
}

std::optional<TSheldueLine> TSheldueLine::FromText(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    TSheldueLine line;
    // value() gives an empty string for a missing field, so a short line is not read out of
    // bounds. Missing day, weekday and month fields then come out as 0.
    const auto enabled = ParseTruth(fields.value(0));
    const auto time = ParseTime(fields.value(1));
    if (!enabled || !time)
        return std::nullopt;
    line.Enabled = *enabled;
    line.Time = *time;
    // Must stay in the order in which ToText writes the fields.
    std::uint16_t* numbers[] = {&line.Day, &line.Weekday, &line.Month};
    for (int i = 0; i < 3; ++i) {
        const auto number = scheduleNumber(fields.value(2 + i));
        if (!number)
            return std::nullopt;
        *numbers[i] = *number;
    }
    return line;
}

// Stands for a last run that is absent or unreadable. It lies far enough back for present-day
// schedule times to pass the scheduler's test of being later than the last run.
QDateTime TTask::NeverRan() {
    return QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1));
}

// The name is the only link to the file: once TaskName changes, loading and saving use another
// file.
QString TTask::FileName() const {
    return TasksFolder() + QLatin1Char('/') + TaskName + QStringLiteral(".ini");
}

void TTask::ClearSchedule() {
    Schedule.clear();
}

// Each line is allocated on its own, so the returned reference stays valid when the vector grows,
// until the schedule is cleared. The line points back to this task's address, whatever the copied
// line pointed to.
TSheldueLine& TTask::AddScheduleLine(const TSheldueLine& line) {
    Schedule.push_back(std::make_unique<TSheldueLine>(line));
    Schedule.back()->Task = this;
    return *Schedule.back();
}

// Takes a writable ini because converting an old warning can save the file in the middle of a
// load. TaskName must already be set, as the message for a failed conversion uses it.
void TTask::LoadParameters(IniFile& ini) {
    ArcName = readText(ini, "ArcName");
    DTFormat = static_cast<int>(readNumber(ini, "DTFormat", 1, INT32_MIN, INT32_MAX));
    TargetPath = readText(ini, "TargetPath");
    TemporaryPath = readText(ini, "TemporaryPath");
    CompressionLevel =
        static_cast<int>(readNumber(ini, "CompressionLevel", 7, INT32_MIN, INT32_MAX));
    Mode = static_cast<int>(readNumber(ini, "Mode", 0, INT32_MIN, INT32_MAX));
    // 0 is a valid value here, whereas ChainMax needs at least 1 and a stored 0 reads as its
    // default.
    FullEvery = static_cast<int>(readNumber(ini, "FullEvery", kDefaultFullEvery, 0, INT32_MAX));
    ChainMax = static_cast<int>(readNumber(ini, "ChainMax", kDefaultChainMax, 1, INT32_MAX));
    LoadPassword(ini);
    Encryption = static_cast<int>(
        readNumber(ini, "Encryption", kEncryptionTraditional, INT32_MIN, INT32_MAX));
    IsWarning = readTruth(ini, "IsWarning", true);
    ConvertLegacyWarning(ini);

    MinWarning = static_cast<std::uint16_t>(readNumber(ini, "MinWarning", 1, 0, 65535));
    MaxSize = static_cast<std::uint32_t>(readNumber(ini, "MaxSize", 500, 0, UINT32_MAX));
    NotSubDir = readTruth(ini, "NotSubDir", false);
    Verify = readTruth(ini, "Verify", false);
    LoadKeepRules(ini);
    PDateTime = ParseDateTime(readText(ini, "PDateTime")).value_or(NeverRan());
    PResult = readText(ini, "PResult", QStringLiteral("Unknown"));
    Tab = static_cast<int>(readNumber(ini, "Tab", 0, INT32_MIN, INT32_MAX));
}

namespace {
// Loading and saving both walk this table, so a key and its field cannot drift apart between the
// two.
constexpr std::pair<const char*, int KeepRules::*> kKeepKeys[] = {
    {"KeepLast", &KeepRules::Last},
    {"KeepDaily", &KeepRules::Daily},
    {"KeepWeekly", &KeepRules::Weekly},
    {"KeepMonthly", &KeepRules::Monthly},
};
} // namespace

void TTask::LoadKeepRules(const IniFile& ini) {
    // A count above the maximum reads as 0, which switches the rule off rather than limiting it.
    for (const auto& [key, field] : kKeepKeys)
        Keep.*field = static_cast<int>(readNumber(ini, key, 0, 0, kMaxKeepCount));
}

void TTask::SaveKeepRules(IniFile& ini) const {
    // Rules that are off stay out of the file, so tasks without them do not change.
    for (const auto& [key, field] : kKeepKeys) {
        if (Keep.*field > 0)
            ini.WriteInt(parameters, key, Keep.*field);
        else
            ini.DeleteKey(parameters, key);
    }
}

void TTask::LoadPassword(const IniFile& ini) {
    const QString stored = readText(ini, "Password");
    try {
        // UnprotectValue throws before SetPassword is entered, so the handler alone decides the
        // state after a failure.
        SetPassword(UnprotectValue(stored));
    } catch (const ProtectedValueError& error) {
        Password.clear();
        // The stored text is kept as it was so that SaveToFile can write it back. Saving some
        // other setting would otherwise replace the password with an empty one.
        unreadablePassword_ = stored;
        PasswordProblem = QString::fromStdString(error.what());
    }
}

// A new password also drops the unreadable text, so the next save stores the new one.
void TTask::SetPassword(const QString& plain) {
    Password = plain;
    PasswordProblem.clear();
    unreadablePassword_.clear();
}

// The three fields belong together: restoring the plain text alone would lose the stored form of a
// password that could not be read.
void TTask::RestorePassword(const PasswordState& state) {
    Password = state.Plain;
    PasswordProblem = state.Problem;
    unreadablePassword_ = state.Unreadable;
}

void TTask::ConvertLegacyWarning(IniFile& ini) {
    TextWarning.LoadFromIni(ini, QStringLiteral("TextWarning"));
    const auto legacyWarning = ini.Value(parameters, "TextWarning");
    // The section wins when it holds any text. One made up of empty lines joins to nothing and
    // counts as absent, so the old key is still used.
    if (!TextWarning.join(QString()).isEmpty() || !legacyWarning)
        return;
    // Older files kept a one-line warning in Parameters; it moves to its own section.
    TextWarning = TIniStringList{QString::fromStdString(*legacyWarning)};
    // The new section is written and the old key removed before the single save, so both changes
    // reach the file together.
    TextWarning.SaveToIni(ini, QStringLiteral("TextWarning"));
    ini.DeleteKey(parameters, "TextWarning");
    try {
        ini.Save();
    } catch (const FileWriteError& error) {
        // The converted task works from memory; the file is converted at a later save.
        WriteLog(QStringLiteral("Task: \"%1\". The task file cannot be converted: %2")
                     .arg(TaskName.toHtmlEscaped(),
                          QString::fromStdString(error.what()).toHtmlEscaped()),
                 true, 1);
    }
}

void TTask::LoadSchedule(const IniFile& ini) {
    // Lines are appended, so a second load would double them without this. References to the old
    // lines end here.
    ClearSchedule();
    TIniStringList lines;
    lines.LoadFromIni(ini, QStringLiteral("Schedule"));
    for (const QString& text : lines) {
        // An unreadable line is skipped; the rest of the task still loads.
        if (const auto line = TSheldueLine::FromText(text))
            AddScheduleLine(*line);
    }
}

void TTask::LoadFromFile() {
    IniFile ini(FileName().toStdString());
    LoadParameters(ini);
    Include.LoadFromIni(ini, QStringLiteral("Include"));
    Exclude.LoadFromIni(ini, QStringLiteral("Exclude"));
    CopyTo.LoadFromIni(ini, QStringLiteral("CopyTo"));
    LoadSchedule(ini);
    LoadPluginParams(*this, ini);
}

void TTask::ReloadFromFile() {
    // Plug-in values are added without replacing: the old ones must go first.
    Vars.Clear();
    StatusText.clear();
    Editing = false;
    LoadFromFile();
}

void TTask::SaveSchedule(IniFile& ini) const {
    TIniStringList lines;
    for (const auto& line : Schedule)
        lines.append(line->ToText());
    lines.SaveToIni(ini, QStringLiteral("Schedule"));
}

// PDateTime and PResult are left out: the methods that record a run write them. A caller that
// changes them in memory and then calls this does not store them.
void TTask::SaveToFile() const {
    IniFile ini(FileName().toStdString());
    // The decimal mark follows the locale, giving "2.2" or "2,2". LoadParameters does not read
    // this key back.
    writeText(ini, "Version", QLocale().toString(2.2, 'f', 1));
    writeText(ini, "ArcName", ArcName);
    ini.WriteInt(parameters, "DTFormat", DTFormat);
    writeText(ini, "TargetPath", TargetPath);
    writeText(ini, "TemporaryPath", TemporaryPath);
    ini.WriteInt(parameters, "CompressionLevel", CompressionLevel);
    ini.WriteInt(parameters, "Mode", Mode);
    writeUnlessDefault(ini, "FullEvery", FullEvery, kDefaultFullEvery);
    writeUnlessDefault(ini, "ChainMax", ChainMax, kDefaultChainMax);
    writeText(ini, "Password", PasswordUnreadable() ? unreadablePassword_ : ProtectValue(Password));
    // The default stays out of the file, so files of tasks that never chose AES do not change.
    if (Encryption != kEncryptionTraditional)
        ini.WriteInt(parameters, "Encryption", Encryption);
    else
        ini.DeleteKey(parameters, "Encryption");
    ini.WriteInt(parameters, "IsWarning", IsWarning ? 1 : 0);
    ini.WriteInt(parameters, "Tab", Tab);
    TextWarning.SaveToIni(ini, QStringLiteral("TextWarning"));
    ini.WriteInt(parameters, "MinWarning", MinWarning);
    ini.WriteInt(parameters, "MaxSize", MaxSize);
    ini.WriteInt(parameters, "NotSubDir", NotSubDir ? 1 : 0);
    // Off leaves the file as a task without the setting has it.
    if (Verify)
        ini.WriteInt(parameters, "Verify", 1);
    else
        ini.DeleteKey(parameters, "Verify");
    SaveKeepRules(ini);
    Include.SaveToIni(ini, QStringLiteral("Include"));
    Exclude.SaveToIni(ini, QStringLiteral("Exclude"));
    CopyTo.SaveToIni(ini, QStringLiteral("CopyTo"));
    SaveSchedule(ini);
    SavePluginParams(*this, ini);
    // Nothing reaches the disk before this call, and a write failure leaves here as an exception
    // for the caller to handle.
    ini.Save();
}

// Memory is changed first, so the scheduler sees the new start even when the file is missing or
// cannot be written. Both keys go out in one save, so the file does not pair a new start with an
// old result.
bool TTask::WriteRunStart(const QDateTime& start, const QString& provisionalResult) {
    PDateTime = start;
    PResult = provisionalResult;
    return WriteRunKeys({{"PDateTime", FormatDateTime(start)}, {"PResult", provisionalResult}});
}

bool TTask::WriteRunResult(const QString& result) {
    PResult = result;
    return WriteRunKeys({{"PResult", result}});
}

// The result is dropped: a missing file is no error here, and the time in memory holds. A failed
// write still throws, which the scheduler catches and adds to its log message.
void TTask::WriteLastRunTime(const QDateTime& start) {
    PDateTime = start;
    WriteRunKeys({{"PDateTime", FormatDateTime(start)}});
}

// Returns false only for a missing file; a failed write throws instead. The keys are passed as a
// list so that the file is opened and saved once for all of them.
bool TTask::WriteRunKeys(std::initializer_list<std::pair<const char*, QString>> keys) const {
    // A file holding only the run's keys would come back as a task without its settings.
    if (!QFileInfo::exists(FileName()))
        return false;
    IniFile ini(FileName().toStdString());
    for (const auto& [name, value] : keys)
        writeText(ini, name, value);
    ini.Save();
    return true;
}

// Sets only the fields named below and leaves the rest of the task as it was. A missing key gives
// the same default as a task file without it.
void LoadTemplateDefaults(TTask& task, const QString& iniFile) {
    const IniFile ini(iniFile.toStdString());
    const auto number = [&](const char* name, long long fallback) {
        return ini.ReadInt("Template", name, fallback);
    };
    task.DTFormat = static_cast<int>(number("DTFormat", 1));
    task.TemporaryPath = QString::fromStdString(ini.ReadString("Template", "TemporaryPath"));
    task.CompressionLevel = static_cast<int>(number("CompressionLevel", 7));
    task.IsWarning = number("IsWarning", 1) != 0;
    const long long minWarning = number("MinWarning", 1);
    // The range is checked on the wide number, before the cast could wrap it: 65537 gives 1 as the
    // default, and -1 does not become 65535.
    task.MinWarning =
        static_cast<std::uint16_t>(minWarning >= 0 && minWarning <= 65535 ? minWarning : 1);
    const long long maxSize = number("MaxSize", 500);
    task.MaxSize =
        static_cast<std::uint32_t>(maxSize >= 0 && maxSize <= UINT32_MAX ? maxSize : 500);
    task.NotSubDir = number("NotSubDir", 0) != 0;
}

// Writes the same keys that LoadTemplateDefaults reads; a setting added to one needs adding to the
// other.
void SaveTemplateDefaults(const TTask& task, const QString& iniFile) {
    IniFile ini(iniFile.toStdString());
    ini.WriteInt("Template", "DTFormat", task.DTFormat);
    ini.WriteString("Template", "TemporaryPath", task.TemporaryPath.toStdString());
    ini.WriteInt("Template", "CompressionLevel", task.CompressionLevel);
    ini.WriteInt("Template", "IsWarning", task.IsWarning ? 1 : 0);
    ini.WriteInt("Template", "MinWarning", task.MinWarning);
    ini.WriteInt("Template", "MaxSize", task.MaxSize);
    ini.WriteInt("Template", "NotSubDir", task.NotSubDir ? 1 : 0);
    ini.Save();
}

} // namespace vst
