#include "IniFile.h"

#include "AtomicFile.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace vst {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(std::string_view text) {
    const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line line{raw, {}, {}, false};
        const std::string trimmed = Trim(raw);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.find(']') != std::string::npos) {
            line.isSection = true;
            line.section = Trim(std::string_view(trimmed).substr(1, trimmed.find(']') - 1));
        } else if (!trimmed.empty() && trimmed.front() != ';') {
            const auto eq = trimmed.find('=');
            line.key = Trim(std::string_view(trimmed).substr(0, eq));
        }
        lines_.push_back(std::move(line));
    }
}

std::size_t IniFile::findSection(std::string_view section) const {
    const std::string name = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].isSection && EqualsNoCase(lines_[i].section, name)) return i;
    return std::string::npos;
}

std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !lines_[i].isSection) ++i;
    return i;
}

std::size_t IniFile::findKey(std::size_t header, std::string_view key) const {
    const std::string name = Trim(key);
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i)
        if (!lines_[i].key.empty() && EqualsNoCase(lines_[i].key, name)) return i;
    return std::string::npos;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const Line& line : lines_)
        if (line.isSection) names.push_back(line.section);
    return names;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != std::string::npos;
}

std::vector<IniFile::Entry> IniFile::entries(std::string_view section) const {
    std::vector<Entry> result;
    const std::size_t header = findSection(section);
    if (header == std::string::npos) return result;
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& line = lines_[i];
        if (line.key.empty()) continue;
        const auto eq = line.text.find('=');
        result.emplace_back(line.key,
                            eq == std::string::npos ? std::string()
                                                    : Trim(std::string_view(line.text).substr(eq + 1)));
    }
    return result;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> names;
    for (auto& [key, value] : entries(section)) names.push_back(key);
    return names;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const std::size_t header = findSection(section);
    if (header == std::string::npos) return std::nullopt;
    const std::size_t at = findKey(header, key);
    if (at == std::string::npos) return std::nullopt;
    const std::string& text = lines_[at].text;
    const auto eq = text.find('=');
    return eq == std::string::npos ? std::string() : Trim(std::string_view(text).substr(eq + 1));
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    auto found = value(section, key);
    return found ? *found : std::string(fallback);
}

std::optional<long long> IniFile::parseInt(std::string_view text) {
    const std::string trimmed = Trim(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    long long result = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return result;
}

long long IniFile::readInt(std::string_view section, std::string_view key, long long fallback) const {
    const auto text = value(section, key);
    if (!text) return fallback;
    return parseInt(*text).value_or(fallback);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string name = Trim(key);
    // A line break in a value would start a stray line of the file.
    std::string flat(value);
    for (char& c : flat)
        if (c == '\r' || c == '\n') c = ' ';
    const std::string text = name + "=" + flat;
    std::size_t header = findSection(section);
    if (header == std::string::npos) {
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
        const std::string sectionName = Trim(section);
        lines_.push_back(Line{"[" + sectionName + "]", {}, sectionName, true});
        header = lines_.size() - 1;
    }
    const std::size_t at = findKey(header, name);
    if (at != std::string::npos) {
        lines_[at].text = text;
        return;
    }
    // Append after the section's last key, before any blank lines that separate sections.
    std::size_t insert = sectionEnd(header);
    while (insert > header + 1 && Trim(lines_[insert - 1].text).empty()) --insert;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), Line{text, name, {}, false});
}

void IniFile::writeInt(std::string_view section, std::string_view key, long long value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    const std::size_t header = findSection(section);
    if (header == std::string::npos) return;
    const std::size_t at = findKey(header, key);
    if (at != std::string::npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
}

void IniFile::eraseSection(std::string_view section) {
    const std::size_t header = findSection(section);
    if (header == std::string::npos) return;
    std::size_t end = sectionEnd(header);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

void IniFile::save() const {
    std::ostringstream out;
    for (const Line& line : lines_) out << line.text << "\n";
    WriteFileAtomically(file_, out.str());
}

} // namespace vst
