/*
 * Keeps the program's options as a list of names and texts, loaded from and saved to one INI
 * section. The list is guarded by lock_; the typed getters read through Get and take no lock
 * themselves. The monitor password is plain text in the list but protected in the file. A stored
 * form that cannot be opened is kept aside in unreadableWebPassword_, so that saving does not lose
 * it.
 */
#include "Options.h"

#include "IniFile.h"
#include "LocaleFormat.h"
#include "ProtectedValue.h"

#include <algorithm>
#include <optional>

namespace vst {
namespace {

const char* const systemSection = "System";

// The monitor password opened from its stored form; nullopt when it cannot be opened.
std::optional<QString> openWebPassword(const QString& stored) {
    try {
        return UnprotectValue(stored);
    } catch (const ProtectedValueError&) {
        return std::nullopt;
    }
}

} // namespace

// The list is not cleared first, so an option missing from the file keeps the value it had.
void OptionsList::Load(const QString& iniFile) {
    const IniFile ini(iniFile.toStdString());
    QMutexLocker locker(&lock_);
    for (const auto& [key, value] : ini.Entries(systemSection)) {
        QString text = QString::fromStdString(value);
        const QString name = QString::fromStdString(key);
        if (SameVarName(name, opt::WebPassword)) {
            const std::optional<QString> plain = openWebPassword(text);
            unreadableWebPassword_ = plain ? QString() : text;
            // An unreadable password reads as empty through Get; WebPasswordUnreadable tells the
            // two cases apart.
            text = plain.value_or(QString());
        }
        list_.AddVar(name, text, true, true);
    }
}

void OptionsList::Save(const QString& iniFile) const {
    IniFile ini(iniFile.toStdString());
    {
        QMutexLocker locker(&lock_);
        for (int i = 0; i < list_.Count(); ++i) {
            const QString name = list_.NameAt(i);
            QString value = list_.ValueAt(i);
            // The kept form goes back unchanged; protecting the list's empty text instead would
            // overwrite the stored password.
            if (SameVarName(name, opt::WebPassword))
                value =
                    unreadableWebPassword_.isEmpty() ? ProtectValue(value) : unreadableWebPassword_;
            ini.WriteString(systemSection, name.toStdString(), value.toStdString());
        }
    }
    // Written after the lock is released, so other threads need not wait for the disk.
    ini.Save();
}

QString OptionsList::Get(const QString& name, const QString& fallback) const {
    QMutexLocker locker(&lock_);
    return list_.GetVarDef(name, fallback);
}

void OptionsList::Set(const QString& name, const QString& value) {
    QMutexLocker locker(&lock_);
    list_.AddVar(name, value, true, true);
    // A newly set password, even an empty one, replaces the unreadable form at the next Save.
    if (SameVarName(name, opt::WebPassword))
        unreadableWebPassword_.clear();
}

bool OptionsList::WebPasswordUnreadable() const {
    QMutexLocker locker(&lock_);
    return !unreadableWebPassword_.isEmpty();
}

long long OptionsList::GetInt(const QString& name, long long fallback) const {
    return IniFile::ParseInt(Get(name).toStdString()).value_or(fallback);
}

// Unlike GetInt, uses the fallback only for an absent option; a text that is no number gives -1,
// which callers can treat as out of range.
long long OptionsList::GetIndex(const QString& name, long long fallback) const {
    const QString value = Get(name, QString::number(fallback));
    return IniFile::ParseInt(value.toStdString()).value_or(-1);
}

// Compares the text, not a number: "01" does not count.
bool OptionsList::IsExactlyOne(const QString& name) const {
    return Get(name) == QLatin1String("1");
}

ErrorPolicy OptionsList::RunErrorPolicy() const {
    // Absent: Query. Any value but 0 to 3: the failed file is ignored.
    const long long index = GetIndex(opt::IsError, 0);
    return index >= 0 && index <= 3 ? static_cast<ErrorPolicy>(index) : ErrorPolicy::Skip;
}

int OptionsList::Priority() const {
    // Absent: idle. Any value but 0 to 6: normal.
    const long long index = GetIndex(opt::Priority, 0);
    return index >= 0 && index <= 6 ? static_cast<int>(index) : 3;
}

unsigned OptionsList::Threads() const {
    // Clamped before the cast, since a negative number would become a huge unsigned one: -5 gives
    // 0 and 1000 gives 256.
    return static_cast<unsigned>(std::clamp<long long>(GetInt(opt::Threads, 0), 0, 256));
}

long long OptionsList::LogSizeLimit() const {
    const long long limit = GetInt(opt::SizeProtocol, 2500);
    // Zero is kept as a limit; a negative number falls back to 2500, like an absent one.
    return limit >= 0 ? limit : 2500;
}

bool OptionsList::ShowIcon() const {
    // Both an absent option and a text that ParseTruth cannot read show the icon.
    return ParseTruth(Get(opt::ShowIcon, QStringLiteral("1"))).value_or(true);
}

void OptionsList::CopyInto(TVarList& target) const {
    QMutexLocker locker(&lock_);
    target.CopyFrom(list_);
}

} // namespace vst
