#pragma once

#include "ZipEntryReader.h"
#include "ZipExtractor.h"
#include "ZipReadAhead.h"
#include "ZipTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vst {

class ZipContext;

// One run of ExtractMatching or TestMatching: marks the matching entries, holds the
// process-wide engine lock, and extracts or tests each entry with its events; an entry's
// failure goes to OnProcessFileFailure, whose Action retries, skips or stops. With more
// than one reading thread the entries are decoded ahead on a pool, while events, failures
// and files stay on the calling thread in directory order, as without it.
class ZipReadRun {
public:
    ZipReadRun(ZipContext& context, TZipProcessOperation operation);
    void Run(const std::string& mask, std::uint32_t searchAttr);

private:
    enum class Outcome { Done, PassedOver, Stopped };
    std::size_t Select(const std::string& mask, std::uint32_t searchAttr);
    // The pool that decodes the selected entries ahead; null with one thread, or when the
    // archive cannot be opened again for it.
    std::unique_ptr<ZipReadAhead> StartReadAhead();
    Outcome ProcessEntry(std::size_t index);
    // Extracts or tests the entry; false when cancelled.
    bool Handle(const TDirItem& item, const std::string& name);
    bool Test(const TDirItem& item, const ZipEntryReader::Progress& progress);
    // The entry's data from the pool when it decoded it ahead, else from the archive.
    ZipEntryReader::Result Decode(const TDirItem& item, Stream& out,
                                  const ZipEntryReader::Progress& progress);

    ZipContext& context_;
    TZipProcessOperation operation_;
    ZipEntryReader reader_;
    ZipExtractor extractor_;
    std::unique_ptr<ZipReadAhead> ahead_;
    std::size_t current_ = 0;
    std::size_t toDo_ = 0;
    std::size_t done_ = 0;
};

} // namespace vst
