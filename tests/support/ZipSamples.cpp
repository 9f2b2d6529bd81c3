/*
 * Makes a small archive with two encrypted entries and a plain one, and searches by trial for a
 * wrong password that the first entry's header check accepts. The search takes the entry's
 * position from the engine but the encryption header from the raw file, so it needs an archive
 * already closed by its writer.
 */
#include "ZipSamples.h"

#include "ZipArchiver.h"
#include "ZipEntryCipher.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace vst::test {

void writeEncryptedSample(const std::filesystem::path& file) {
    TZipArchiver writer;
    writer.FileName = file.string();
    // Fixed header bytes: which wrong passwords pass the check byte stays the same each run.
    writer.RandomSource = [](std::uint8_t* out, std::size_t count) {
        // The cast keeps the low eight bits: i = 0 gives 11, i = 1 gives 48, and i = 7 gives 270 -
        // 256 = 14.
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<std::uint8_t>(i * 37 + 11);
    };
    writer.Open(ZipOpenMode::Create);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writer.Password = std::string(name) == "c.txt" ? "" : "right";
        // Each name has five characters, so name + 5 stops before the terminating zero.
        MemoryStream data(std::vector<std::uint8_t>(name, name + 5));
        writer.AddEntryFromStream(name, data, 0, 0x20);
    }
    writer.Close();
}

std::string passwordPassingTheCheckByte(const std::filesystem::path& archive) {
    TZipArchiver zip;
    zip.FileName = archive.string();
    zip.Open(ZipOpenMode::ReadOnly);
    // A copy, because it is still used after the archive is closed.
    const TDirItem first = zip.Directory()[0];
    zip.Close();
    // The encryption header follows the 30-byte local header, the name and the extra field.
    std::ifstream in(archive, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto u16 = [&](std::size_t at) { return std::size_t(bytes[at] | bytes[at + 1] << 8); };
    const std::size_t local = first.HeaderOffset();
    // Offsets 26 and 28 hold the name and extra field lengths, low byte first. For a.txt at offset
    // 0 without an extra field this gives 0 + 30 + 5 + 0 = 35.
    const std::size_t start = local + 30 + u16(local + 26) + u16(local + 28);
    const std::span<const std::uint8_t> header(bytes.data() + start, kEncryptionHeaderSize);
    // There is no upper limit: the loop ends at the first number whose password passes.
    for (int i = 0;; ++i) {
        const std::string password = "wrong" + std::to_string(i);
        if (MakeEntryCipher(first, password)->CheckHeader(header))
            return password;
    }
}

} // namespace vst::test
