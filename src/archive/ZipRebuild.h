#pragma once

#include "ZipStream.h"

#include <memory>
#include <string>

namespace vst {

class ZipContext;
class TZipArchiver;
struct TDirItem;

class ZipSalvage;
class EZipException;

// CheckArchive and Rebuild of a damaged archive. The rebuild reads the damaged archive
// read-only with recovery and keeps corrupted data, and writes every entry it can into a
// temporary file beside the target, with one directory and one flush at the end; only a
// complete rebuild takes the target's place, so a failure leaves the target (and a
// source rebuilt into its own name) as it was.
class ZipRebuild {
public:
    explicit ZipRebuild(ZipContext& context) : context_(context) {}
    bool Check();
    // Both return how many entries were salvaged with errors or left out.
    std::size_t Rebuild(const std::string& target);
    // The rebuilt archive written into out; targetName names it in write failures.
    std::size_t RebuildInto(Stream& out, const std::string& targetName);

private:
    std::size_t CopyEntries(ZipSalvage& salvage);
    // One entry, with the failure prompt's Retry and Ignore for the target's write
    // failures; false when the entry was left out or salvaged with errors.
    bool CopyEntry(ZipSalvage& salvage, const TDirItem& item);
    void Report(const std::string& name, const EZipException& error);

    ZipContext& context_;
};

} // namespace vst
