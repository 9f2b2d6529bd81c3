#include "ZipSamples.h"

#include "ZipArchiver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vst::test {

void writeEncryptedSample(const std::filesystem::path& file) {
    TZipArchiver writer;
    writer.FileName = file.string();
    writer.Open(TZipOpenMode::Create);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writer.Password = std::string(name) == "c.txt" ? "" : "right";
        TMemoryStream data(std::vector<std::uint8_t>(name, name + 5));
        writer.AddEntryFromStream(name, data, 0, 0x20);
    }
    writer.Close();
}

} // namespace vst::test
