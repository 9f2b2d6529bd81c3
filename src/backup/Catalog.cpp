/*
 * Turns a catalog into text and back, and reads it out of an archive. The text is a version line,
 * the kind, time and base lines, a counted list of holders, a counted list of file records and an
 * end line. Writer and parser mirror each other field by field, so a change to one needs the same
 * change in the other. Text that breaks the format ends in a CatalogError, never in a partly
 * filled catalog, and engine errors are turned into the same type.
 */
#include "Catalog.h"

#include "ZipArchiver.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <set>

namespace vst {
namespace {

constexpr std::string_view kHeader = "vestary-catalog 2";
// The last line, after the newline that ends the last record.
constexpr std::string_view kTrailer = "\nend\n";

// These words are part of the stored format: with one changed, catalogs already written with it no
// longer parse.
constexpr std::string_view kindWord(BackupKind kind) {
    switch (kind) {
    case BackupKind::Incremental:
        return "incremental";
    case BackupKind::Differential:
        return "differential";
    case BackupKind::Full:
        break;
    }
    return "full";
}

// Finds the kind by trying each one's word, so the spelling lives in kindWord alone. A new kind
// must join this list or its catalogs are refused.
BackupKind kindFromWord(std::string_view word) {
    for (const BackupKind kind :
         {BackupKind::Full, BackupKind::Incremental, BackupKind::Differential})
        if (kindWord(kind) == word)
            return kind;
    throw CatalogError("unknown backup kind \"" + std::string(word) + "\"");
}

// Paths and link targets may hold any byte but NUL: tab, line ends and the backslash
// are escaped so that a record is one line of tab-separated fields.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps on to the character after the backslash; the loop's own increment then passes it,
        // so an escaped backslash is not read as the start of another escape.
        if (++i == text.size())
            throw CatalogError("a field ends in a lone backslash");
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            throw CatalogError("unknown escape in a field");
        }
    }
    return out;
}

// Empty fields are kept, also at the end, so a record with no link target still has its 8 fields.
// The results are views into the line, whose text must outlive them.
std::vector<std::string_view> split(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find(separator, start)) != std::string_view::npos;
         start = end + 1)
        fields.push_back(line.substr(start, end - start));
    fields.push_back(line.substr(start));
    return fields;
}

template <typename Number> Number number(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be one number in range: "12x", an empty field and a value too large for
    // the type are all refused. A minus sign passes only for signed types, such as the times.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw CatalogError("\"" + std::string(text) + "\" is not a number");
    return value;
}

// Paths are front coded: a record carries how many bytes its path shares with the path
// of the record before it, then the rest. The walk lists a folder's paths together, so
// most of each path is shared.
std::size_t sharedPrefix(std::string_view a, std::string_view b) {
    // The four-iterator form stops at the end of the shorter path. After "docs/ab.txt",
    // "docs/a.txt" shares the 6 bytes "docs/a" and only ".txt" is written.
    const auto [end, unused] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return std::size_t(end - a.begin());
}

// The holder of a record is its number in the header's list of holders; 0 is this archive.
CatalogFile parseFile(std::string_view record, const std::string& previousPath,
                      const std::vector<std::string>& holders) {
    const auto fields = split(record, '\t');
    if (fields.size() != 8)
        throw CatalogError("a file record has " + std::to_string(fields.size()) + " fields, not 8");
    const auto shared = number<std::size_t>(fields[0]);
    // Needed because substr would quietly clamp a count that is too large and yield a wrong path.
    if (shared > previousPath.size())
        throw CatalogError("a file record shares more of its path than the path before it has");
    CatalogFile file;
    // The shared count is in bytes of the plain path, so the rest is unescaped before it is joined
    // on.
    file.Path = previousPath.substr(0, shared) + unescaped(fields[1]);
    file.Size = number<std::uint64_t>(fields[2]);
    file.TimeNs = number<std::int64_t>(fields[3]);
    file.Mode = number<std::uint32_t>(fields[4], 8);
    file.Inode = number<std::uint64_t>(fields[5]);
    const auto holder = number<std::size_t>(fields[6]);
    if (holder > holders.size())
        throw CatalogError("a file record names holder " + std::to_string(holder) + " of " +
                           std::to_string(holders.size()));
    file.Holder = holder == 0 ? std::string() : holders[holder - 1];
    file.LinkTarget = unescaped(fields[7]);
    if (file.Path.empty() || file.Path == previousPath)
        throw CatalogError("a file record has no path of its own");
    return file;
}

// "word value": the value of the header line that must come next.
std::string_view headerValue(std::string_view line, std::string_view word) {
    // The word must be followed by a space: "kind full" gives "full", while "kinds full" and a
    // bare "kind" are refused.
    if (line.substr(0, word.size()) != word ||
        (line.size() > word.size() && line[word.size()] != ' ') || line.size() == word.size())
        throw CatalogError("expected the line \"" + std::string(word) + " ...\"");
    return line.substr(word.size() + 1);
}

void appendOctal(std::string& out, std::uint32_t value) {
    // A 32-bit value takes at most 11 octal digits, so the conversion cannot run out of room. It
    // writes no terminating NUL, hence the append up to its end pointer.
    char buffer[12];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 8);
    out.append(buffer, result.ptr);
}

} // namespace

QString BackupKindName(BackupKind kind) {
    switch (kind) {
    case BackupKind::Incremental:
        return QStringLiteral("Incremental");
    case BackupKind::Differential:
        return QStringLiteral("Differential");
    case BackupKind::Full:
        break;
    }
    return QStringLiteral("Full");
}

std::vector<std::string> Catalog::Holders() const {
    // The set drops repeats and sorts the names. The binary search in SerializeCatalog and the
    // order check in ParseCatalog both depend on that order.
    std::set<std::string> names;
    for (const CatalogFile& file : Files)
        if (!file.Holder.empty())
            names.insert(file.Holder);
    return {names.begin(), names.end()};
}

std::string SerializeCatalog(const Catalog& catalog) {
    const std::vector<std::string> holders = catalog.Holders();
    std::string out(kHeader);
    out += "\nkind ";
    out += kindWord(catalog.Kind);
    out += "\ntime " + std::to_string(catalog.RunTime) + "\nbase ";
    appendEscaped(out, catalog.Base);
    out += "\nholders " + std::to_string(holders.size()) + '\n';
    for (const std::string& holder : holders) {
        appendEscaped(out, holder);
        out += '\n';
    }
    out += "files " + std::to_string(catalog.Files.size()) + '\n';
    // A view is enough here, as it points into the catalog's own paths, which do not change during
    // the loop.
    std::string_view previousPath;
    for (const CatalogFile& file : catalog.Files) {
        const std::size_t shared = sharedPrefix(file.Path, previousPath);
        out += std::to_string(shared) + '\t';
        appendEscaped(out, std::string_view(file.Path).substr(shared));
        out += '\t' + std::to_string(file.Size) + '\t' + std::to_string(file.TimeNs) + '\t';
        appendOctal(out, file.Mode);
        out += '\t' + std::to_string(file.Inode) + '\t';
        // Finds an exact match, since the list was built from these same files. Numbers start at 1
        // because 0 means this archive: with holders "a.zip" and "b.zip", a file held by "b.zip"
        // gets 2.
        const auto holder = std::lower_bound(holders.begin(), holders.end(), file.Holder);
        out += std::to_string(file.Holder.empty() ? 0 : holder - holders.begin() + 1) + '\t';
        appendEscaped(out, file.LinkTarget);
        out += '\n';
        previousPath = file.Path;
    }
    // A catalog cut short anywhere lacks its last line.
    out += kTrailer.substr(1);
    return out;
}

Catalog ParseCatalog(std::string_view text) {
    if (!text.ends_with(kTrailer))
        throw CatalogError("the catalog is cut short");
    // The trailer starts with the newline that ends the last line before it, so the split leaves
    // no empty line at the end.
    text.remove_suffix(kTrailer.size());
    const auto lines = split(text, '\n');
    // Six lines are the least a catalog can have: version, kind, time, base, holders and files,
    // with both lists empty. The subtraction of 6 below relies on this check.
    if (lines.size() < 6 || lines[0] != kHeader)
        throw CatalogError("not a catalog of this version");
    Catalog catalog;
    catalog.Kind = kindFromWord(headerValue(lines[1], "kind"));
    catalog.RunTime = number<std::int64_t>(headerValue(lines[2], "time"));
    catalog.Base = lines[3] == "base" ? std::string() : unescaped(headerValue(lines[3], "base"));
    const auto holderCount = number<std::size_t>(headerValue(lines[4], "holders"));
    // Keeps the holder loop and the "files" line after it within the lines there are.
    if (holderCount > lines.size() - 6)
        throw CatalogError("the catalog lists fewer holders than it says");
    std::vector<std::string> holders;
    for (std::size_t i = 0; i < holderCount; ++i) {
        holders.push_back(unescaped(lines[5 + i]));
        // Strictly rising order, as the writer produces it, also rules out duplicates.
        if (holders.back().empty() || (i > 0 && holders[i - 1] >= holders[i]))
            throw CatalogError("the catalog's holders are not distinct names in order");
    }
    // With 2 holders and 3 files there are 11 lines: the "files" line has index 7, the records
    // start at 8 and 3 remain.
    const std::size_t first = 6 + holderCount;
    const auto count = number<std::size_t>(headerValue(lines[first - 1], "files"));
    const std::size_t records = lines.size() - first;
    if (records != count)
        throw CatalogError("the catalog lists " + std::to_string(records) + " files, not " +
                           std::to_string(count));
    // The count has been matched with the lines present, so a damaged number cannot ask for a huge
    // reservation.
    catalog.Files.reserve(count);
    std::string previousPath;
    for (std::size_t i = 0; i < count; ++i) {
        catalog.Files.push_back(parseFile(lines[first + i], previousPath, holders));
        previousPath = catalog.Files.back().Path;
    }
    // A full backup stands alone, so it has neither base nor holders. The other kinds need a base,
    // but may list no holders when every file is in the archive itself.
    if (catalog.Kind == BackupKind::Full) {
        if (!catalog.Base.empty() || !holders.empty())
            throw CatalogError("a full backup's catalog names other archives");
    } else if (catalog.Base.empty()) {
        throw CatalogError("the catalog names no archive it builds on");
    }
    return catalog;
}

std::optional<Catalog> ReadCatalog(const QString& archive, const std::string& password) {
    TZipArchiver archiver;
    archiver.Zip64Mode = zmAuto;
    archiver.FileName = QFile::encodeName(archive).toStdString();
    archiver.Password = password;
    MemoryStream text;
    try {
        archiver.Open(ZipOpenMode::ReadOnly);
        const auto& entries = archiver.Directory().Items();
        // Looking for the entry first keeps two answers apart: an archive without a catalog gives
        // nullopt, one that cannot be read throws.
        if (std::none_of(entries.begin(), entries.end(),
                         [](const TDirItem& item) { return item.StoredName == kCatalogEntry; }))
            return std::nullopt;
        archiver.ExtractEntryToStream(kCatalogEntry, text);
    } catch (const EZipException& error) {
        throw CatalogError(error.ErrorMessage);
    }
    const auto& bytes = text.Data();
    // The parser works on views into the stream's bytes, so the stream has to live until it
    // returns.
    return ParseCatalog(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace vst
