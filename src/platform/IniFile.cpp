/*
 * Holds an INI file in memory as a flat list of lines, each with its raw text and the section or
 * key name parsed from it. The constructor reads and splits the file; a lookup finds the index of
 * a section's header and then scans up to the next header, so a section is simply the stretch
 * between two headers. Values are not stored apart but cut from the raw text when asked for, so a
 * line's text and its parsed name must be kept in step. Writers change only the list; Save joins
 * the raw texts again, which is how untouched lines survive.
 */
#include "IniFile.h"

#include "AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vst {

// Compares byte by byte, so texts of different byte length are unequal at once. The casts matter
// because tolower is undefined for negative values, which UTF-8 bytes above 127 become where char
// is signed.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Every byte up to 32 counts as space, so tabs and other control characters go too; the cast keeps
// UTF-8 bytes above 127 from comparing as negative and being cut. The result points into the
// caller's text and must not outlive it.
std::string_view TrimView(std::string_view text) {
    const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

namespace {

// The whole file, or nothing when it is missing, unreadable or no regular file: a FIFO or
// a device named like a task file must not hold up the loading of the others.
std::string readRegularFile(const std::filesystem::path& file) {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; the type
    // is then checked on the open descriptor, so it is that of the very file being read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // The reported size is only a first guess. The loop goes on until read gives nothing more,
        // so a file that has grown is still read to its end.
        content.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (true) {
            // A full buffer must grow before the next read, because a read of zero bytes would
            // look like the end of the file. A file of 100 bytes fills its buffer, which then
            // grows to 4296 for the read that finds the end.
            if (done == content.size())
                content.resize(content.size() * 2 + 4096);
            const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        content.resize(done);
    }
    ::close(fd);
    return content;
}

} // namespace

// A header needs a leading "[" and a "]" somewhere; what follows the first "]" is ignored, so "[ A
// ] x" names section "A". Other lines, unless blank or starting with ";", get the text before the
// first "=" as key, or the whole line when there is no "=".
IniFile::Line IniFile::parseLine(std::string_view raw) {
    Line line{std::string(raw), {}, {}, false};
    const std::string_view trimmed = TrimView(raw);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.find(']') != std::string::npos) {
        line.IsSection = true;
        line.Section = Trim(trimmed.substr(1, trimmed.find(']') - 1));
    } else if (!trimmed.empty() && trimmed.front() != ';') {
        line.Key = Trim(trimmed.substr(0, trimmed.find('=')));
    }
    return line;
}

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {
    const std::string content = readRegularFile(file_);
    std::string_view rest = content;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view raw = rest.substr(0, end);
        // Without a final line break the rest is the last line. A break at the very end adds no
        // empty line: "a\nb" and "a\nb\n" both give two.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        lines_.push_back(parseLine(raw));
    }
}

// The first header with this name wins; a later section of the same name is not reached by name.
std::size_t IniFile::findSection(std::string_view section) const {
    const std::string name = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].IsSection && EqualsNoCase(lines_[i].Section, name))
            return i;
    return std::string::npos;
}

std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !lines_[i].IsSection)
        ++i;
    return i;
}

// The header must be a real index: npos + 1 wraps to 0 and would search the lines before the first
// section. Callers therefore test findSection's result first. Of repeated keys the first is found.
std::size_t IniFile::findKey(std::size_t header, std::string_view key) const {
    const std::string name = Trim(key);
    const std::size_t end = sectionEnd(header);
    // Comments and blank lines have an empty key, which an empty name would otherwise match.
    for (std::size_t i = header + 1; i < end; ++i)
        if (!lines_[i].Key.empty() && EqualsNoCase(lines_[i].Key, name))
            return i;
    return std::string::npos;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    for (const Line& line : lines_)
        if (line.IsSection)
            names.push_back(line.Section);
    return names;
}

bool IniFile::HasSection(std::string_view section) const {
    return findSection(section) != std::string::npos;
}

// The visitor gets views into lines_, so it must not change this object while the loop runs.
// Repeated keys are each visited, whereas Value gives only the first.
void IniFile::ForEachEntry(std::string_view section, const EntryVisitor& visit) const {
    const std::size_t header = findSection(section);
    if (header == std::string::npos)
        return;
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& line = lines_[i];
        if (line.Key.empty())
            continue;
        // Only the first "=" splits the line, so "a=b=c" has the value "b=c"; a line without "="
        // has an empty value.
        const auto eq = line.Text.find('=');
        visit(line.Key, eq == std::string::npos
                            ? std::string_view()
                            : TrimView(std::string_view(line.Text).substr(eq + 1)));
    }
}

std::vector<IniFile::Entry> IniFile::Entries(std::string_view section) const {
    std::vector<Entry> result;
    ForEachEntry(section, [&](std::string_view key, std::string_view value) {
        result.emplace_back(std::string(key), std::string(value));
    });
    return result;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> names;
    for (auto& [key, value] : Entries(section))
        names.push_back(key);
    return names;
}

// A missing section or key gives nullopt, while a key with nothing after it gives an empty string;
// ReadString uses its fallback only for the former.
std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    const std::size_t header = findSection(section);
    if (header == std::string::npos)
        return std::nullopt;
    const std::size_t at = findKey(header, key);
    if (at == std::string::npos)
        return std::nullopt;
    const std::string& text = lines_[at].Text;
    const auto eq = text.find('=');
    return eq == std::string::npos ? std::string() : Trim(std::string_view(text).substr(eq + 1));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    auto found = Value(section, key);
    return found ? *found : std::string(fallback);
}

std::optional<long long> IniFile::ParseInt(std::string_view text) {
    const std::string trimmed = Trim(text);
    std::string_view digits = trimmed;
    // from_chars accepts a minus sign but no plus, so the plus is dropped here.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    long long result = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    // The end must be reached as well: "12a" stops at the "a" and is refused, and a number too
    // large for long long reports an error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return result;
}

long long IniFile::ReadInt(std::string_view section, std::string_view key,
                           long long fallback) const {
    const auto text = Value(section, key);
    if (!text)
        return fallback;
    // The fallback serves both a missing key and a value that is no number.
    return ParseInt(*text).value_or(fallback);
}

namespace {

// A line break in a value would start a stray line of the file.
std::string keyLine(const std::string& name, std::string_view value) {
    std::string text = name + "=";
    text += value;
    // Starting at the "=" covers the whole value; each break character becomes one space, so the
    // text keeps its length.
    for (std::size_t i = name.size(); i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n')
            text[i] = ' ';
    return text;
}

} // namespace

// Puts a blank line before the new header unless the list is empty or already ends in one. The
// parsed fields are filled in by hand and must match what parseLine would make of the same text.
std::size_t IniFile::appendSection(std::string_view section) {
    if (!lines_.empty() && !Trim(lines_.back().Text).empty())
        lines_.push_back(Line{});
    const std::string sectionName = Trim(section);
    lines_.push_back(Line{"[" + sectionName + "]", {}, sectionName, true});
    return lines_.size() - 1;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string name = Trim(key);
    const std::string text = keyLine(name, value);
    std::size_t header = findSection(section);
    if (header == std::string::npos)
        header = appendSection(section);
    const std::size_t at = findKey(header, name);
    if (at != std::string::npos) {
        // Key can stay as it is, since it equals the new name apart from case.
        lines_[at].Text = text;
        return;
    }
    // Append after the section's last key, before any blank lines that separate sections.
    std::size_t insert = sectionEnd(header);
    // With the header at 4, keys at 5 and 6, a blank at 7 and the next header at 8, insert moves
    // from 8 to 7 and the key lands right after 6. The bound keeps it below the header when the
    // section has only blank lines.
    while (insert > header + 1 && Trim(lines_[insert - 1].Text).empty())
        --insert;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert),
                  Line{text, name, {}, false});
}

// Appending straight to the list avoids the search WriteString makes for each key. It relies on
// appendSection having put the header last, and repeated keys in the entries are all written.
void IniFile::ReplaceSection(std::string_view section, const std::vector<Entry>& entries) {
    EraseSection(section);
    if (entries.empty())
        return;
    appendSection(section);
    for (const auto& [key, value] : entries) {
        std::string name = Trim(key);
        std::string text = keyLine(name, value);
        lines_.push_back(Line{std::move(text), std::move(name), {}, false});
    }
}

void IniFile::WriteInt(std::string_view section, std::string_view key, long long value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    const std::size_t header = findSection(section);
    if (header == std::string::npos)
        return;
    const std::size_t at = findKey(header, key);
    if (at != std::string::npos)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
}

// Removes everything from the header up to the next header, including comments and blank lines in
// between.
void IniFile::EraseSection(std::string_view section) {
    const std::size_t header = findSection(section);
    if (header == std::string::npos)
        return;
    std::size_t end = sectionEnd(header);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

void IniFile::Save() const {
    std::ostringstream out;
    // Every line ends in "\n", so a file read with "\r\n" is saved with plain line feeds.
    for (const Line& line : lines_)
        out << line.Text << "\n";
    WriteFileAtomically(file_, out.str());
}

} // namespace vst
