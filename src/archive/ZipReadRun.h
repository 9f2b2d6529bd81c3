#pragma once

#include "ZipEntryReader.h"
#include "ZipExtractor.h"
#include "ZipTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vst {

class TZipBaseArchiver;

// One run of ExtractMatching or TestMatching: marks the matching entries, holds the
// process-wide engine lock, and extracts or tests each entry with its events; an entry's
// failure goes to OnProcessFileFailure, whose Action retries, skips or stops.
class TZipReadRun {
public:
    TZipReadRun(TZipBaseArchiver& owner, TZipProcessOperation operation);
    void Run(const std::string& mask, std::uint32_t searchAttr);

private:
    enum class Outcome { Done, PassedOver, Stopped };
    std::size_t select(const std::string& mask, std::uint32_t searchAttr);
    Outcome processEntry(std::size_t index);
    // Extracts or tests the entry; false when cancelled.
    bool handle(const TDirItem& item, const std::string& name);
    bool test(const TDirItem& item, const TZipEntryReader::Progress& progress);

    TZipBaseArchiver& owner_;
    TZipProcessOperation operation_;
    TZipEntryReader reader_;
    TZipExtractor extractor_;
    std::size_t toDo_ = 0;
    std::size_t done_ = 0;
};

} // namespace vst
