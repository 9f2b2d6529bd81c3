#pragma once

#include "ZipStream.h"

#include <memory>
#include <string>

namespace vst {

class TZipBaseArchiver;
class TZipArchiver;
struct TDirItem;

// CheckArchive and Rebuild of a damaged archive. The rebuild reads the damaged archive
// read-only with recovery and keeps corrupted data, and writes each entry it can read
// into a new archive, committing entry by entry; a rebuild into the damaged archive's
// own name goes to a temporary file that replaces it only when complete.
class TZipRebuild {
public:
    explicit TZipRebuild(TZipBaseArchiver& owner) : owner_(owner) {}
    bool Check();
    void Rebuild(const std::string& target);

private:
    // Names the file the rebuild writes and proves it can be made (native error 36).
    std::string prepareTarget(const std::string& target, bool inPlace);
    void copyEntries(TZipArchiver& out);
    void copyEntry(TZipArchiver& out, const TDirItem& item, TFileStream& data);

    TZipBaseArchiver& owner_;
};

} // namespace vst
