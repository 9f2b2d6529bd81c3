#pragma once

#include "ZipDirectory.h"
#include "ZipStream.h"

#include <cstddef>
#include <string>

namespace vst {

class TZipBaseArchiver;

// After a short write to the archive: EZipArchiveFull when its file system had no room,
// otherwise EZipException 46.
[[noreturn]] void RaiseArchiveWriteError(const TFileStream& archive, const std::string& fileName);

// Writes one entry at the end of the archive: local header, name, data, then the local
// header again with the CRC-32 and sizes (no data descriptors, so the archive is seekable).
class TZipEntryWriter {
public:
    explicit TZipEntryWriter(TZipBaseArchiver& owner) : owner_(owner) {}
    // False when a progress handler cancelled. Raises EZipException when the entry fails.
    // written/toWrite feed the overall progress.
    bool Write(TDirItem& item, std::size_t written, std::size_t toWrite);

private:
    struct Source;
    struct Layout;
    Source openSource(const TDirItem& item);
    std::string progressName(const TDirItem& item) const;
    void writeAt(std::uint64_t position, const std::vector<std::uint8_t>& bytes);
    std::uint32_t crcPass(TDirItem& item, Source& source);
    // Compresses the source; false when cancelled.
    bool compress(TDirItem& item, Source& source, Layout& layout, std::size_t written,
                  std::size_t toWrite);

    TZipBaseArchiver& owner_;
};

} // namespace vst
