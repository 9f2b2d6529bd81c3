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

class TZipContext;

// One run of ExtractMatching or TestMatching: marks the matching entries, holds the
// process-wide engine lock, and extracts or tests each entry with its events; an entry's
// failure goes to OnProcessFileFailure, whose Action retries, skips or stops. With more
// than one reading thread the entries are decoded ahead on a pool, while events, failures
// and files stay on the calling thread in directory order, as without it.
class TZipReadRun {
public:
    TZipReadRun(TZipContext& context, TZipProcessOperation operation);
    void Run(const std::string& mask, std::uint32_t searchAttr);

private:
    enum class Outcome { Done, PassedOver, Stopped };
    std::size_t select(const std::string& mask, std::uint32_t searchAttr);
    // The pool that decodes the selected entries ahead; null with one thread, or when the
    // archive cannot be opened again for it.
    std::unique_ptr<TZipReadAhead> startReadAhead();
    Outcome processEntry(std::size_t index);
    // Extracts or tests the entry; false when cancelled.
    bool handle(const TDirItem& item, const std::string& name);
    bool test(const TDirItem& item, const TZipEntryReader::Progress& progress);
    // The entry's data from the pool when it decoded it ahead, else from the archive.
    TZipEntryReader::Result decode(const TDirItem& item, TStream& out,
                                   const TZipEntryReader::Progress& progress);

    TZipContext& context_;
    TZipProcessOperation operation_;
    TZipEntryReader reader_;
    TZipExtractor extractor_;
    std::unique_ptr<TZipReadAhead> ahead_;
    std::size_t current_ = 0;
    std::size_t toDo_ = 0;
    std::size_t done_ = 0;
};

} // namespace vst
