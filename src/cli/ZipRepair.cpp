#include "ZipReadCommands.h"
#include "ZipReadSession.h"

#include <cstdio>

namespace vst::cli {

const char* const kZipRepairUsage =
    "  repair SOURCE TARGET [-p PASSWORD | --password-file FILE]\n"
    "      Writes a new archive TARGET from what can be read of the damaged SOURCE\n"
    "      (TARGET may be SOURCE itself: it is replaced only when the new one is complete).\n"
    "      Exit status 1 when entries could not be carried over.\n";

namespace {

// The number of entries an archive reads with (its local headers when damaged).
std::size_t entryCount(const std::string& archive) {
    TZipArchiver zip;
    zip.FileName = archive;
    zip.Open(TZipOpenMode::ReadOnly);
    return zip.Directory().Count();
}

} // namespace

int RunZipRepair(const QStringList& args) {
    ZipReadArgs parsed;
    std::string error = ParseZipReadArgs(args, 0, parsed);
    if (error.empty() && parsed.positional.size() != 2) error = "give SOURCE and TARGET";
    if (const int status = HelpOrUsage("repair", args, error, kZipRepairUsage); status >= 0) return status;

    ZipReadSession session("repair", parsed, false);
    const std::string source = AbsolutePath(parsed.positional[0]);
    const std::string target = AbsolutePath(parsed.positional[1]);
    session.zip.FileName = source;
    std::size_t found = 0;
    std::size_t kept = 0;
    try {
        found = entryCount(source);
        session.zip.Rebuild(target);
        kept = entryCount(target);
    } catch (const std::exception& e) {
        session.ReportError(parsed.positional[0], e);
        return 1;
    }
    std::printf("%s: %zu of %zu entries carried over\n", parsed.positional[1].c_str(), kept, found);
    if (kept < found) {
        session.Report(std::to_string(found - kept) + " of " + std::to_string(found) +
                       " entries could not be carried over");
        return 1;
    }
    return session.failures > 0 ? 1 : 0;
}

} // namespace vst::cli
