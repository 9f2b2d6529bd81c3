// libFuzzer target: open, list and test an archive held in memory (a memfd), with
// recovery by scanning, passwords, the check of a damaged file and its repair into memory.
#include "ZipArchiver.h"
#include "ZipEntryReader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void exercise(vst::TZipArchiver& zip) {
    zip.Open(vst::ZipOpenMode::ReadOnly);
    vst::TZipArchiveItem item;
    std::string first;
    for (bool more = zip.FirstEntry("*.*", item, 0x28BF); more; more = zip.NextEntry(item))
        if (first.empty())
            first = item.Folder + item.Name;
    zip.TestMatching("*.*", 0x28BF);
    if (!first.empty()) {
        zip.CheckEntryPassword(item.Name, "pw");
        vst::DiscardStream sink;
        zip.ExtractEntryToStream(first, sink);
    }
    zip.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("fuzz.zip", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    {
        vst::TZipArchiver zip;
        zip.FileName = "/proc/self/fd/" + std::to_string(fd);
        zip.Password = "pw";
        zip.OnProcessFileFailure = [](vst::TZipBaseArchiver&, const std::string&,
                                      vst::TZipProcessOperation, int, int, const std::string&,
                                      vst::TZipAction& action) { action = vst::fxaIgnore; };
        int asked = 0;
        zip.OnPassword = [&asked](vst::TZipBaseArchiver&, const std::string&, std::string& password,
                                  bool& skip) {
            password = "other";
            skip = ++asked > 2;
        };
        zip.CheckArchive();
        try {
            exercise(zip);
        } catch (const vst::EZipException&) {
            // A file that is no archive, or an entry that is not there: expected for most inputs.
        }
        try {
            vst::MemoryStream repaired;
            zip.RebuildInto(repaired, "memory");
        } catch (const vst::EZipException&) {
            // Nothing readable: no repair.
        }
    }
    ::close(fd);
    return 0;
}
