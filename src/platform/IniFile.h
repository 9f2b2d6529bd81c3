#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vst {

// An INI file with the semantics of the Windows profile functions: sections and keys are
// case-insensitive, values are trimmed, the order of keys is kept, a written key changes
// in place or is appended at the end of its section, comments and unknown lines survive.
// Text is UTF-8. Changes stay in memory until save(), which replaces the file atomically.
class IniFile {
public:
    using Entry = std::pair<std::string, std::string>;

    IniFile() = default;
    // Reads the file; a missing or unreadable file, or one that is no regular file, reads
    // as empty.
    explicit IniFile(std::filesystem::path file);

    const std::filesystem::path& Path() const { return file_; }

    std::vector<std::string> Sections() const;
    bool HasSection(std::string_view section) const;
    std::vector<std::string> Keys(std::string_view section) const;
    std::vector<Entry> Entries(std::string_view section) const;
    // The section's keys and values in file order, without copies: the views last until
    // the file is next changed.
    using EntryVisitor = std::function<void(std::string_view key, std::string_view value)>;
    void ForEachEntry(std::string_view section, const EntryVisitor& visit) const;

    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view Fallback = {}) const;
    // A value that is not a whole decimal number reads as the fallback.
    long long ReadInt(std::string_view section, std::string_view key, long long fallback) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInt(std::string_view section, std::string_view key, long long value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);
    // Erases the section and writes it anew at the end of the file with these keys, in
    // one pass however many there are; no keys leave no section.
    void ReplaceSection(std::string_view section, const std::vector<Entry>& entries);

    // Throws FileWriteError.
    void Save() const;

    // Parses a whole decimal number (surrounding spaces allowed).
    static std::optional<long long> ParseInt(std::string_view text);

private:
    struct Line {
        std::string Text;    // the raw line, as read or as written
        std::string Key;     // empty for section headers, comments and blank lines
        std::string Section; // the header's name for a section line
        bool IsSection = false;
    };

    static Line parseLine(std::string_view raw);
    // Adds an empty section at the end of the file; returns its header's index.
    std::size_t appendSection(std::string_view section);
    // Index of the section's header line, or npos.
    std::size_t findSection(std::string_view section) const;
    // One past the section's last line.
    std::size_t sectionEnd(std::size_t header) const;
    std::size_t findKey(std::size_t header, std::string_view key) const;

    std::filesystem::path file_;
    std::vector<Line> lines_;
};

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view text);
std::string_view TrimView(std::string_view text);

} // namespace vst
