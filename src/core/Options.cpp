#include "Options.h"

#include "IniFile.h"
#include "LocaleFormat.h"
#include "ProtectedValue.h"

namespace vst {
namespace {

const char* const systemSection = "System";

} // namespace

void OptionsList::Load(const QString& iniFile) {
    const IniFile ini(iniFile.toStdString());
    QMutexLocker locker(&lock_);
    for (const auto& [key, value] : ini.entries(systemSection)) {
        QString text = QString::fromStdString(value);
        const QString name = QString::fromStdString(key);
        if (SameVarName(name, opt::WebPassword)) text = UnprotectValue(text);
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
            if (SameVarName(name, opt::WebPassword)) value = ProtectValue(value);
            ini.writeString(systemSection, name.toStdString(), value.toStdString());
        }
    }
    ini.save();
}

QString OptionsList::Get(const QString& name, const QString& fallback) const {
    QMutexLocker locker(&lock_);
    return list_.GetVarDef(name, fallback);
}

void OptionsList::Set(const QString& name, const QString& value) {
    QMutexLocker locker(&lock_);
    list_.AddVar(name, value, true, true);
}

long long OptionsList::GetInt(const QString& name, long long fallback) const {
    return IniFile::parseInt(Get(name).toStdString()).value_or(fallback);
}

bool OptionsList::IsExactlyOne(const QString& name) const { return Get(name) == QLatin1String("1"); }

ErrorPolicy OptionsList::RunErrorPolicy() const {
    const long long index = GetInt(opt::IsError, 0);
    return index >= 0 && index <= 3 ? static_cast<ErrorPolicy>(index) : ErrorPolicy::Query;
}

int OptionsList::Priority() const {
    const long long index = GetInt(opt::Priority, 0);
    return index >= 0 && index <= 6 ? static_cast<int>(index) : 0;
}

long long OptionsList::LogSizeLimit() const {
    const long long limit = GetInt(opt::SizeProtocol, 2500);
    return limit >= 0 ? limit : 2500;
}

bool OptionsList::ShowIcon() const {
    return ParseTruth(Get(opt::ShowIcon, QStringLiteral("1"))).value_or(true);
}

void OptionsList::CopyInto(TVarList& target) const {
    QMutexLocker locker(&lock_);
    target.CopyFrom(list_);
}

} // namespace vst
