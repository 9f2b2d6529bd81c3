#include "ZipSamples.h"

#include "ZipArchiver.h"
#include "ZipEntryReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vst::test {

void writeEncryptedSample(const std::filesystem::path& file) {
    TZipArchiver writer;
    writer.FileName = file.string();
    // Fixed header bytes: which wrong passwords pass the check byte stays the same each run.
    writer.RandomSource = [](std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<std::uint8_t>(i * 37 + 11);
    };
    writer.Open(TZipOpenMode::Create);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writer.Password = std::string(name) == "c.txt" ? "" : "right";
        TMemoryStream data(std::vector<std::uint8_t>(name, name + 5));
        writer.AddEntryFromStream(name, data, 0, 0x20);
    }
    writer.Close();
}

std::string passwordPassingTheCheckByte(const std::filesystem::path& archive) {
    TZipArchiver zip;
    zip.FileName = archive.string();
    zip.Open(TZipOpenMode::ReadOnly);
    const TDirItem& first = zip.Directory()[0];
    for (int i = 0;; ++i)
        if (TZipEntryReader(zip).CheckByteMatches(first, "wrong" + std::to_string(i)))
            return "wrong" + std::to_string(i);
}

} // namespace vst::test
