#pragma once

#include "ZipDirectory.h"

#include <cstddef>

namespace vst {

class TZipBaseArchiver;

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
