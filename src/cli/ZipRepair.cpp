/*
 * Turns two positional arguments into the source and target of a repair and leaves the work, and
 * the exit status, to the shared worker function.
 */
#include "ZipReadCommands.h"

namespace vst::cli {

const char* const kZipRepairUsage =
    "  repair SOURCE TARGET [-p PASSWORD | --password-file FILE]\n"
    "      Writes a new archive TARGET from what can be read of the damaged SOURCE\n"
    "      (TARGET may be SOURCE itself: it is replaced only when the new one is complete).\n";

int RunZipRepair(const QStringList& args) {
    ZipReadArgs parsed;
    std::string error = ParseZipReadArgs(args, 0, parsed);
    if (error.empty() && parsed.Positional.size() != 2)
        error = "give SOURCE and TARGET";
    if (const int status = HelpOrUsage("repair", args, error, kZipRepairUsage); status >= 0)
        return status;
    // Both paths are made absolute in the same way, so giving one argument twice names the same
    // file as source and target.
    const QString source = QString::fromStdString(AbsolutePath(parsed.Positional[0]));
    const QString target = QString::fromStdString(AbsolutePath(parsed.Positional[1]));
    return RunWorkerOperation(TExtThread::Repair, parsed, {source}, target);
}

} // namespace vst::cli
