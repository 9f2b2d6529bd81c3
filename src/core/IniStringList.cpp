#include "IniStringList.h"

#include "IniFile.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace vst {
namespace {

using Entries = std::vector<std::pair<std::string_view, std::string_view>>;

bool keysRunInOrder(const Entries& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first != std::to_string(i))
            return false;
    return true;
}

// Keys out of order, repeated or missing (a file edited by hand): looked up by name, the
// first of two equal keys counting, and a missing one giving an empty line.
std::vector<std::string_view> valuesByKey(const Entries& entries) {
    std::unordered_map<std::string_view, std::string_view> byKey;
    byKey.reserve(entries.size());
    for (const auto& [key, value] : entries)
        byKey.emplace(key, value);
    std::vector<std::string_view> values;
    values.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto found = byKey.find(std::to_string(i));
        values.push_back(found == byKey.end() ? std::string_view() : found->second);
    }
    return values;
}

// The value less its first character, the "~" that keeps a line's leading spaces.
QString lineOf(std::string_view value) {
    if (!value.starts_with('~'))
        return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).mid(1);
    value.remove_prefix(1);
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

void TIniStringList::LoadFromIni(const IniFile& ini, const QString& section) {
    clear();
    // One pass over the section: a lookup per key would make long lists quadratic.
    Entries entries;
    ini.ForEachEntry(section.toStdString(), [&](std::string_view key, std::string_view value) {
        entries.emplace_back(key, value);
    });
    reserve(static_cast<qsizetype>(entries.size()));
    if (keysRunInOrder(entries)) {
        for (const auto& entry : entries)
            append(lineOf(entry.second));
        return;
    }
    for (const std::string_view value : valuesByKey(entries))
        append(lineOf(value));
}

void TIniStringList::SaveToIni(IniFile& ini, const QString& section) const {
    std::vector<IniFile::Entry> entries;
    entries.reserve(static_cast<std::size_t>(size()));
    for (qsizetype i = 0; i < size(); ++i)
        entries.emplace_back(std::to_string(i), "~" + at(i).toStdString());
    ini.ReplaceSection(section.toStdString(), entries);
}

} // namespace vst
