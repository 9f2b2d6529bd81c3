/*
 * Gives tests a second opinion on archives by listing them with Python's zipfile, and makes huge
 * files cheaply.
 */
#include "ZipInspect.h"

#include "Process.h"

#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace vst::test {

std::vector<ZipInfoRow> pythonZipList(const std::filesystem::path& archive) {
    // Names travel as hex of their UTF-8 form, so spaces or line breaks in them cannot upset the
    // field parsing below.
    static const char* script = R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.flag_bits, i.compress_type, i.create_system, i.external_attr,
              i.file_size, i.compress_size, i.CRC, i.filename.encode().hex())
)";
    const ProcessResult r = runProcess("python3", {"-c", script, archive.string()});
    std::vector<ZipInfoRow> rows;
    // An archive without entries gives the same empty result as a failed run.
    if (r.exitCode != 0)
        return rows;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        ZipInfoRow row;
        std::string hex;
        fields >> row.flags >> row.method >> row.createSystem >> row.externalAttr >> row.size >>
            row.packedSize >> row.crc >> hex;
        // Two digits make one byte: "6162" becomes "ab".
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            row.name += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        rows.push_back(row);
    }
    return rows;
}

void makeSparseFile(const std::filesystem::path& file, std::uint64_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ftruncate extends the empty file without writing data, so reads return zeros and the file
    // system need not allocate blocks.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot make sparse file " + file.string());
    ::close(fd);
}

} // namespace vst::test
