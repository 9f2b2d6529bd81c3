/*
 * Prints an archive's directory on standard output, as a table or as a JSON array. The entry loop
 * hands two views of an entry to a row printer: the engine's item with sizes, ratio and CRC, and
 * the directory record with stored name, attributes and time fields. Both printers share the same
 * time helper, which differs only in its separator. Damaged entries are reported on standard error
 * after the listing and turn the exit status to 1.
 */
#include "ZipReadCommands.h"
#include "ZipReadSession.h"

#include "Utf8Text.h"
#include "ZipNames.h"
#include "ZipPaths.h"
#include "ZipRecords.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace vst::cli {

const char* const kZipListUsage =
    "  list ARCHIVE [--json] [-p PASSWORD | --password-file FILE]\n"
    "      Lists the entries: size, packed size, ratio, date and time, name; --json gives\n"
    "      an array of objects with name, size, packedSize, ratio, crc32, encrypted,\n"
    "      folder, link, mode, modified and modifiedUtc (null unless the entry's extended\n"
    "      timestamp or NTFS field gives its time, to the second or to 100 ns). Times are\n"
    "      local: such a field's when there is one, else the entry's DOS time. Control\n"
    "      characters in names show as escapes (\\n, \\x1b). A damaged archive is listed\n"
    "      from its local headers.\n";

namespace {

std::string jsonText(const std::string& raw) {
    const std::string text = DisplayName(raw);
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character
            // would be negative there, count as below 0x20 and be escaped, instead of passing
            // through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Unpacks the DOS bit fields: 7 bits of years since 1980, 4 of month, 5 of day; 5 bits of hour, 6
// of minute, 5 of seconds halved. Date 0x5A21 and time 0x6C2F give 2025-01-01 13:33:30. Nothing is
// checked, so a date of 0 prints as 1980-00-00.
std::string dosTimeText(std::uint16_t date, std::uint16_t time, char separator) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", (date >> 9) + 1980,
                  (date >> 5) & 0x0F, date & 0x1F, separator, time >> 11, (time >> 5) & 0x3F,
                  (time & 0x1F) * 2);
    return text;
}

// The local time of an entry's extended timestamp or NTFS field, else its DOS time as stored.
std::string modifiedText(const TDirItem& entry, char separator) {
    const std::optional<timespec> exact = ExtraModTime(entry.ExtraBlocks);
    if (!exact)
        return dosTimeText(entry.Record.ModDate, entry.Record.ModTime, separator);
    std::tm local{};
    localtime_r(&exact->tv_sec, &local);
    // The format is built at run time to take in the separator, a space for the table and 'T' for
    // JSON. strftime copies it as an ordinary character, so it must not be '%'.
    const char format[] = {'%', 'Y', '-', '%', 'm', '-', '%', 'd', separator,
                           '%', 'H', ':', '%', 'M', ':', '%', 'S', '\0'};
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// The field's time in UTC with its 100 ns digits; null without one.
std::string utcJson(const TDirItem& entry) {
    const std::optional<timespec> exact = ExtraModTime(entry.ExtraBlocks);
    if (!exact)
        return "null";
    std::tm utc{};
    gmtime_r(&exact->tv_sec, &utc);
    char seconds[32];
    std::strftime(seconds, sizeof seconds, "%Y-%m-%dT%H:%M:%S", &utc);
    char fraction[32];
    // Seven digits of 100 ns each, padded with zeros on the left so that the decimal places stay
    // right: 5000 ns is 50 units and prints as .0000050.
    std::snprintf(fraction, sizeof fraction, "%07ld", exact->tv_nsec / 100);
    return std::string("\"") + seconds + "." + fraction + "Z\"";
}

void printJson(const TDirItem& entry, const TZipArchiveItem& item, bool first) {
    // For entries made on a Unix host the upper 16 bits hold the file mode. 0x81A40000 gives
    // 0100644, and the mask with 07777 drops the file type and leaves "0644". Another host, or a
    // mode of 0, prints null without quotes.
    const std::uint32_t mode = entry.Record.ExternalAttributes >> 16;
    const bool unixHost = (entry.Record.VersionMadeBy >> 8) == kHostUnix && mode != 0;
    char modeText[16] = "null";
    if (unixHost)
        std::snprintf(modeText, sizeof modeText, "\"%04o\"", mode & 07777);
    // The comma goes before an object, not after it, so no trailing comma is left behind the last
    // one. The temporary strings behind the c_str() calls live until printf returns.
    std::printf(
        "%s\n  {\"name\": %s, \"size\": %lld, \"packedSize\": %lld, \"ratio\": %.1f, "
        "\"crc32\": \"%08x\", \"encrypted\": %s, \"folder\": %s, \"link\": %s, \"mode\": %s, "
        "\"modified\": \"%s\", \"modifiedUtc\": %s}",
        first ? "" : ",", jsonText(entry.StoredName).c_str(), static_cast<long long>(item.Size),
        static_cast<long long>(item.PackedSize), item.Ratio, item.Crc32,
        item.IsEncrypted ? "true" : "false", entry.IsFolder() ? "true" : "false",
        entry.IsSymlink() ? "true" : "false", modeText, modifiedText(entry, 'T').c_str(),
        utcJson(entry).c_str());
}

void printRow(const TDirItem& entry, const TZipArchiveItem& item) {
    // The name comes last because its length has no limit; the columns before it have minimum
    // widths that match the heading. A trailing " *" marks an encrypted entry.
    std::printf("%12lld %12lld %5.1f%% %s %s%s\n", static_cast<long long>(item.Size),
                static_cast<long long>(item.PackedSize), item.Ratio,
                modifiedText(entry, ' ').c_str(),
                PrintableText(DisplayName(entry.StoredName)).c_str(), item.IsEncrypted ? " *" : "");
}

} // namespace

int RunZipList(const QStringList& args) {
    ZipReadArgs parsed;
    std::string error = ParseZipReadArgs(args, kOptionJson, parsed);
    if (error.empty() && parsed.Positional.size() != 1)
        error = "give one ARCHIVE";
    if (const int status = HelpOrUsage("list", args, error, kZipListUsage); status >= 0)
        return status;

    ZipReadSession session("list", parsed, false);
    TZipArchiver& zip = session.Zip;
    zip.FileName = AbsolutePath(parsed.Positional.front());
    try {
        zip.Open(ZipOpenMode::ReadOnly);
    } catch (const std::exception& e) {
        session.ReportError(parsed.Positional.front(), e);
        return 1;
    }
    session.WarnIfRecovered(parsed.Positional.front());
    if (parsed.Json)
        std::fputs("[", stdout);
    else
        std::printf("%12s %12s %6s %-19s %s\n", "Size", "Packed", "Ratio", "Modified", "Name");
    TZipArchiveItem item;
    // item.Position is the entry's index in the directory, which links the two views. The JSON
    // separator depends on it: the entry at position 0 has to come first, or the array would start
    // with a comma.
    for (bool more = zip.FirstEntry("*.*", item, 0xFFFFFFFF); more; more = zip.NextEntry(item)) {
        const TDirItem& entry = zip.Directory()[item.Position];
        if (parsed.Json)
            printJson(entry, item, item.Position == 0);
        else
            printRow(entry, item);
    }
    // With no entries the bracket closes on the same line, giving "[]"; otherwise it goes on a
    // line of its own after the last object.
    if (parsed.Json)
        std::fputs(zip.Directory().Count() ? "\n]\n" : "]\n", stdout);
    // Done before Close, as it reads the open archive's directory, and after the output, so that
    // the JSON array is complete even when entries are broken.
    const int broken = session.ReportBrokenEntries();
    zip.Close();
    return broken > 0 ? 1 : 0;
}

} // namespace vst::cli
