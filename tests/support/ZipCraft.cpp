/*
 * Builds zip archives in memory, field by field, so tests can include links, false sizes or wrong
 * checksums. Local headers with their data collect in one buffer and the central directory in
 * another, and the two are joined at the end behind an optional prefix. The entry helpers fill in
 * the modes and attributes that mark links and folders.
 */
#include "ZipCraft.h"

#include "ZipCrypt.h"
#include "ZipRecords.h"

#include <zlib.h>

#include <fstream>

namespace vst::test {
namespace {

std::string rawDeflate(const std::string& data) {
    z_stream s{};
    // Negative window bits give a bare deflate stream without zlib header and checksum, which is
    // the form zip method 8 stores.
    deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case, so the single Z_FINISH call below can complete without a
    // loop; out is then cut to the bytes produced.
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

} // namespace

CraftEntry craftLink(const std::string& name, const std::string& target) {
    CraftEntry e{name, target};
    // Octal 0120000 is the UNIX type for a symbolic link, whose target is stored as the entry's
    // data.
    e.mode = 0120777;
    return e;
}

CraftEntry craftFolder(const std::string& name) {
    CraftEntry e{name, ""};
    // Octal 040000 is the UNIX folder type and 0x10 the DOS folder bit. The name is used as given,
    // so the caller adds any trailing slash.
    e.mode = 040755;
    e.dosAttributes = 0x10;
    return e;
}

std::string craftZip(const std::vector<CraftEntry>& entries, const std::string& prefix,
                     const std::string& comment) {
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> central;
    ByteWriter b(body);
    ByteWriter c(central);
    for (const CraftEntry& e : entries) {
        const std::string stored = e.deflate ? rawDeflate(e.data) : e.data;
        LocalHeader h;
        h.VersionNeeded = 20;
        h.Method = e.deflate ? 8 : 0;
        h.ModTime = 0x5000;
        h.ModDate = 0x5865;
        // The checksum covers the data before compression; a given crc or claimedSize replaces the
        // true value in both headers, while PackedSize stays true.
        h.Crc32 = e.crc.value_or(Crc32Update(0, e.data.data(), e.data.size()));
        h.PackedSize = static_cast<std::uint32_t>(stored.size());
        h.UnpackedSize = e.claimedSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        h.NameLength = static_cast<std::uint16_t>(e.name.size());
        CentralRecord r;
        // The high byte 3 names UNIX as host, so readers look for a mode in the upper half of the
        // attributes.
        r.VersionMadeBy = 0x0314;
        r.VersionNeeded = 20;
        r.Method = h.Method;
        r.ModTime = h.ModTime;
        r.ModDate = h.ModDate;
        r.Crc32 = h.Crc32;
        r.PackedSize = h.PackedSize;
        r.UnpackedSize = h.UnpackedSize;
        r.NameLength = h.NameLength;
        // For the defaults, 0100644 is 0x81A4, which gives 0x81A40020.
        r.ExternalAttributes = e.mode << 16 | e.dosAttributes;
        // The offset must be taken before the local header is written. With 30-byte headers, a
        // stored entry "a" of 5 bytes puts the next one at 36.
        r.HeaderOffset = static_cast<std::uint32_t>(body.size());
        WriteRecord(b, h);
        b.Bytes(e.name.data(), e.name.size());
        b.Bytes(stored.data(), stored.size());
        WriteRecord(c, r);
        c.Bytes(e.name.data(), e.name.size());
    }
    EndOfCentralDir end;
    end.EntriesOnDisk = end.TotalEntries = static_cast<std::uint16_t>(entries.size());
    // Size and offset are read before the end record goes into the same buffer, or the directory
    // would count it as well.
    end.CentralDirSize = static_cast<std::uint32_t>(central.size());
    end.CentralDirOffset = static_cast<std::uint32_t>(body.size());
    end.CommentLength = static_cast<std::uint16_t>(comment.size());
    ByteWriter tail(central);
    WriteRecord(tail, end);
    tail.Bytes(comment.data(), comment.size());
    std::string out = prefix;
    out.append(body.begin(), body.end());
    out.append(central.begin(), central.end());
    return out;
}

void writeCraftedZip(const std::filesystem::path& file, const std::vector<CraftEntry>& entries,
                     const std::string& prefix, const std::string& comment) {
    std::ofstream(file, std::ios::binary) << craftZip(entries, prefix, comment);
}

} // namespace vst::test
