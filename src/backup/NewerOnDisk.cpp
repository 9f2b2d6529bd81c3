/*
 * Compares the stored files with what now lies at their paths under the root and collects the
 * names whose copy on disk is clearly later.
 */
#include "NewerOnDisk.h"

#include "ZipRecords.h"

#include <sys/stat.h>

namespace vst {
namespace {

// A DOS time counts in steps of two seconds.
constexpr std::time_t kDosPrecisionSeconds = 2;

} // namespace

std::vector<std::string> NewerFilesOnDisk(const TZipDirArray& entries) {
    std::vector<std::string> newer;
    for (const TDirItem& item : entries.Items()) {
        if (item.IsFolder())
            continue;
        struct ::stat onDisk {};
        const std::string path = "/" + item.StoredName;
        // lstat takes a symbolic link's own time, not its target's.
        if (::lstat(path.c_str(), &onDisk) != 0 || S_ISDIR(onDisk.st_mode))
            continue;
        const std::time_t stored = FromDosDateTime({item.Record.ModTime, item.Record.ModDate});
        // With a stored time of 1000, a file at 1002 passes and one at 1003 is reported.
        if (onDisk.st_mtim.tv_sec - stored > kDosPrecisionSeconds)
            newer.push_back(item.StoredName);
    }
    return newer;
}

} // namespace vst
