#pragma once

#include <QStringList>

namespace vst {

class IniFile;

// A list of lines kept in an INI section of its own as keys 0, 1, 2, ... whose values
// are "~" followed by the line (the tilde keeps leading spaces of a line).
class TIniStringList : public QStringList {
public:
    using QStringList::QStringList;
    explicit TIniStringList(const QStringList& lines) : QStringList(lines) {}

    // Replaces the list by the section's lines; a missing key gives an empty line.
    void LoadFromIni(const IniFile& ini, const QString& section);
    // Replaces the section by the list's lines; an empty list leaves no section.
    void SaveToIni(IniFile& ini, const QString& section) const;
};

} // namespace vst
