#include "IniStringList.h"

#include "IniFile.h"

namespace vst {

void TIniStringList::LoadFromIni(const IniFile& ini, const QString& section) {
    clear();
    const std::string name = section.toStdString();
    const auto count = ini.entries(name).size();
    for (std::size_t i = 0; i < count; ++i) {
        const QString value = QString::fromStdString(ini.readString(name, std::to_string(i)));
        append(value.mid(1));
    }
}

void TIniStringList::SaveToIni(IniFile& ini, const QString& section) const {
    const std::string name = section.toStdString();
    ini.eraseSection(name);
    for (qsizetype i = 0; i < size(); ++i)
        ini.writeString(name, std::to_string(i), "~" + at(i).toStdString());
}

} // namespace vst
