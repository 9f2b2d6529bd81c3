#pragma once

#include "VarList.h"

#include <QMutex>
#include <QString>

namespace vst {

// Names of the settings kept in section System of vst.ini.
namespace opt {
inline const QString WebEnable = QStringLiteral("Option_web_enable");
inline const QString WebPort = QStringLiteral("Option_web_port");
inline const QString WebPassword = QStringLiteral("Option_web_password");
inline const QString IsError = QStringLiteral("Option_is_error");
inline const QString Priority = QStringLiteral("Option_priority");
inline const QString Threads = QStringLiteral("Option_threads");
inline const QString SizeProtocol = QStringLiteral("Option_size_protocol");
inline const QString ShowIcon = QStringLiteral("Option_show_icon");
inline const QString TplDisable = QStringLiteral("Option_tpl_disable");
inline const QString HintDisable = QStringLiteral("Option_hint_disable");
inline const QString AlertCommand = QStringLiteral("Option_alert_command");
inline const QString CatchUp = QStringLiteral("Option_catch_up");
} // namespace opt

// What a backup run does with a file it cannot process.
enum class ErrorPolicy { Query = 0, Stop = 1, Skip = 2, Retry = 3 };

// The options list: program settings and plug-in property values. It is changed only on
// the main thread; workers and monitor connections read it through the locked accessors.
class OptionsList {
public:
    // LoadOptions: every key of section System, in file order, as a system value.
    // The monitor password is opened from its protected form.
    void Load(const QString& iniFile);
    // SaveOptions: every variable written into section System (keys are never deleted;
    // unknown keys stay); the monitor password is stored protected. Throws FileWriteError.
    void Save(const QString& iniFile) const;

    QString Get(const QString& name, const QString& fallback = {}) const;
    void Set(const QString& name, const QString& value); // replace, system
    // A whole number; a missing or non-numeric value gives the fallback.
    long long GetInt(const QString& name, long long fallback) const;
    // A stored index; absent gives the fallback, a value that is not a number gives -1.
    long long GetIndex(const QString& name, long long fallback) const;
    // On/off settings are on for exactly "1".
    bool IsExactlyOne(const QString& name) const;

    bool WebEnabled() const { return IsExactlyOne(opt::WebEnable); }
    // As stored; the server refuses a number that is not a TCP port.
    long long WebPort() const { return GetInt(opt::WebPort, 4999); }
    // Empty when none is set or when the stored one cannot be opened; the monitor refuses
    // every login with an empty password.
    QString WebPassword() const { return Get(opt::WebPassword); }
    // The stored monitor password cannot be opened (lost key): it is kept as stored until
    // a new one is set, and no login is accepted meanwhile.
    bool WebPasswordUnreadable() const;
    ErrorPolicy RunErrorPolicy() const;
    int Priority() const;
    // Threads of the archive engine for packing, testing and extracting: 0 (also when
    // missing) one per core, at most 256.
    unsigned Threads() const;
    long long LogSizeLimit() const;
    bool ShowIcon() const;
    bool TemplatesDisabled() const { return IsExactlyOne(opt::TplDisable); }
    bool HintsDisabled() const { return IsExactlyOne(opt::HintDisable); }
    // The program started with a run's task name, result and log path when the run ended
    // with errors or warnings; empty for none.
    QString AlertCommand() const { return Get(opt::AlertCommand); }
    // Scheduled times missed while the program was not running or the machine slept run
    // once at the next tick.
    bool CatchUpMissedRuns() const { return IsExactlyOne(opt::CatchUp); }

    // Copies every variable into the target list (replace, system), under the lock.
    void CopyInto(TVarList& target) const;

    // Direct access for plug-in pages on the main thread; hold Lock() while changing.
    TVarList& List() { return list_; }
    QMutex& Lock() const { return lock_; }

private:
    TVarList list_;
    QString unreadableWebPassword_; // the stored form, written back by Save
    mutable QMutex lock_;
};

} // namespace vst
