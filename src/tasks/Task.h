#pragma once

#include "IniStringList.h"
#include "VarList.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vst {

class IniFile;
class TTask;

// One entry of a task's schedule.
struct TSheldueLine {
    QTime Time;
    std::uint16_t Day = 0;     // 1..31, 0 any
    std::uint16_t Weekday = 0; // 1 Monday .. 7 Sunday, 0 any
    std::uint16_t Month = 0;   // 1..12, 0 any
    bool Enabled = true;

    // Run-time state, never stored.
    TTask* Task = nullptr;
    bool WarningShown = false;

    // "Enabled,Time,Day,Weekday,Month" as stored in section Schedule.
    QString ToText() const;
    // Reads a stored line; nullopt when its truth value or time cannot be read or a
    // number is out of range.
    static std::optional<TSheldueLine> FromText(const QString& text);
};

// Values of TTask::Encryption (key Encryption of section Parameters).
constexpr int kEncryptionTraditional = 0;
constexpr int kEncryptionAes256 = 1;

// The highest count a keep rule takes.
constexpr int kMaxKeepCount = 100000;

// Which of a task's archives to keep besides the size limit: the newest Last, and the
// newest of each of the last Daily days, Weekly ISO weeks and Monthly months that hold
// an archive. 0 is off; all off keeps archives by the size limit alone.
struct KeepRules {
    int Last = 0;
    int Daily = 0;
    int Weekly = 0;
    int Monthly = 0;
    bool Any() const { return Last > 0 || Daily > 0 || Weekly > 0 || Monthly > 0; }
    bool operator==(const KeepRules&) const = default;
};

inline constexpr int kDefaultFullEvery = 7;
inline constexpr int kDefaultChainMax = 30;

// One backup job and its file Tasks/<name>.ini.
class TTask {
public:
    TTask() = default;
    explicit TTask(const QString& name) : TaskName(name) {}
    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;

    // Stored fields.
    QString TaskName;
    QString ArcName;
    int DTFormat = 1;
    QString TargetPath;
    QString TemporaryPath;
    std::uint32_t MaxSize = 500; // megabytes of 1048576 bytes
    int CompressionLevel = 7;
    int Mode = 0;
    // With Mode 1 or 2: a new full backup after this many days (0: never by age) and
    // when the chain would grow longer than ChainMax archives; stored only when not the default.
    int FullEvery = kDefaultFullEvery;
    int ChainMax = kDefaultChainMax;
    QString Password; // plain in memory, protected in the file; set it with SetPassword
    // How a password encrypts the archives: kEncryptionTraditional or kEncryptionAes256.
    int Encryption = kEncryptionTraditional;
    bool IsWarning = true;
    bool NotSubDir = false;
    // Test the new archive before it replaces anything; stored only when on.
    bool Verify = false;
    // Keys KeepLast, KeepDaily, KeepWeekly, KeepMonthly; stored only when set.
    KeepRules Keep;
    TIniStringList TextWarning;
    std::uint16_t MinWarning = 1;
    TIniStringList Include;
    TIniStringList Exclude;
    TIniStringList CopyTo;
    std::vector<std::unique_ptr<TSheldueLine>> Schedule;
    TVarList Vars;
    QDateTime PDateTime = NeverRan();
    QString PResult = QStringLiteral("Unknown");
    int Tab = 0;

    // Run-time fields, never stored.
    QString StatusText;
    bool Editing = false;

    // The stored password could not be opened (lost key, data from another machine): why.
    // Password is then empty, but a run refuses to start instead of packing unencrypted,
    // and a save keeps the stored form until a new password is set.
    QString PasswordProblem;
    bool PasswordUnreadable() const { return !PasswordProblem.isEmpty(); }
    // Only the value 1 asks for AES; anything else is the traditional encryption.
    bool UsesAes() const { return Encryption == kEncryptionAes256; }
    void SetPassword(const QString& plain);
    // The password as it is now, to go back to when a new one cannot be stored.
    struct PasswordState {
        QString Plain, Problem, Unreadable;
    };
    PasswordState CurrentPassword() const {
        return {Password, PasswordProblem, unreadablePassword_};
    }
    void RestorePassword(const PasswordState& state);

    // 1 January 1980 00:00:01, the start time of a task that never ran.
    static QDateTime NeverRan();

    QString FileName() const; // TasksFolder()/<TaskName>.ini

    void LoadFromFile();
    // Reads the file again into this record as a fresh load would; the run-time state
    // (editing, status text, the schedule's warning flags) starts over.
    void ReloadFromFile();
    // Writes every stored field but PDateTime and PResult. Throws FileWriteError, or
    // ProtectedValueError when the password cannot be sealed (then nothing is written).
    void SaveToFile() const;
    void ClearSchedule();
    TSheldueLine& AddScheduleLine(const TSheldueLine& line);

    // A run writes its start time and its result into the file, leaving the rest. A task
    // file that no longer exists (the task was removed) is not made again: false.
    bool WriteRunStart(const QDateTime& start, const QString& provisionalResult);
    bool WriteRunResult(const QString& result);
    // Sets the last run's start time and writes only that key; a file removed meanwhile is
    // not made again. Throws FileWriteError.
    void WriteLastRunTime(const QDateTime& start);

private:
    void LoadParameters(IniFile& ini);
    void LoadPassword(const IniFile& ini);
    void LoadKeepRules(const IniFile& ini);
    void SaveKeepRules(IniFile& ini) const;
    void ConvertLegacyWarning(IniFile& ini);
    // Writes the given run keys into an existing task file only; false when it is gone.
    bool WriteRunKeys(std::initializer_list<std::pair<const char*, QString>> keys) const;

    QString unreadablePassword_; // the stored form of a password that cannot be opened
    void LoadSchedule(const IniFile& ini);
    void SaveSchedule(IniFile& ini) const;
};

// Defaults for new tasks, section Template of vst.ini.
void LoadTemplateDefaults(TTask& task, const QString& iniFile);
void SaveTemplateDefaults(const TTask& task, const QString& iniFile);

} // namespace vst
