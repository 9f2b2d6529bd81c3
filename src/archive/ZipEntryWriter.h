#pragma once

#include "ZipDirectory.h"
#include "ZipEntryChunks.h"
#include "ZipStream.h"
#include "ZipTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vst {

class ZipContext;

// After a short write to the archive: ZipArchiveFullError when its file system had no room,
// otherwise WriteFailed.
[[noreturn]] void RaiseArchiveWriteError(const FileStream& archive, const std::string& fileName);

// Writes one entry at the end of the archive: local header, name, data, then the local
// header again with the CRC-32 and sizes (no data descriptors, so the archive is seekable).
class ZipEntryWriter {
public:
    ZipEntryWriter(ZipContext& context, TZip64Mode zip64Mode)
        : context_(context), zip64Mode_(zip64Mode) {}
    // Hands over an entry's chunks made ahead of the writer; raises when its source fails.
    using PreparedChunks = std::function<std::unique_ptr<EntryChunks>()>;

    // False when a progress handler cancelled. Raises EZipException when the entry fails.
    // written/toWrite feed the overall progress. Without prepared chunks the source is read
    // and compressed here.
    bool Write(TDirItem& item, std::size_t written, std::size_t toWrite,
               const PreparedChunks& Prepared = {});

private:
    struct Source;
    struct Layout;
    Source OpenSource(const TDirItem& item, const PreparedChunks& prepared);
    std::string ProgressName(const TDirItem& item) const;
    void WriteAt(std::uint64_t position, const std::vector<std::uint8_t>& bytes);
    // Appends to the entry's bytes; a small entry goes out in one write with its header
    // already in its final form.
    void Put(const std::uint8_t* data, std::size_t size);
    void Flush();
    // The local header in its final form, in the bytes not yet written when it still is.
    void RewriteHeader(const Layout& layout, const std::vector<std::uint8_t>& header);
    // Compresses the source; false when cancelled.
    bool Compress(TDirItem& item, Source& source, Layout& layout, std::size_t written,
                  std::size_t toWrite);

    ZipContext& context_;
    const TZip64Mode zip64Mode_;
    std::vector<std::uint8_t> pending_;
    std::uint64_t pendingAt_ = 0; // where pending_ goes in the archive
};

} // namespace vst
