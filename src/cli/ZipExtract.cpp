/*
 * Extracts one archive below a chosen folder. The arguments fill the session's engine, then come a
 * check that the file can be read, a quiet test of its format, and the opening and extraction.
 * Entries that fail on the way are reported and counted by the session's handlers, while an
 * exception ends the whole operation; both lead to exit status 1.
 */
#include "ZipReadCommands.h"
#include "ZipReadSession.h"

#include <QDir>
#include <QFile>

namespace vst::cli {

const char* const kZipExtractUsage =
    "  extract ARCHIVE [-d DIR] [-p PASSWORD | --password-file FILE] [--threads N]\n"
    "      Extracts every entry below DIR (default: the working folder), with modes,\n"
    "      links and times. A backup's names are absolute paths without the leading \"/\",\n"
    "      so -d / restores a backup in place. Names with \"..\" fail; existing files are\n"
    "      replaced only by complete new ones.\n"
    "      --threads N        threads that decompress, 0 (default) one per core; the\n"
    "                         files and messages are the same for every count\n";

int RunZipExtract(const QStringList& args) {
    ZipReadArgs parsed;
    std::string error = ParseZipReadArgs(args, kOptionFolder | kOptionThreads, parsed);
    if (error.empty() && parsed.Positional.size() != 1)
        error = "give one ARCHIVE";
    if (const int status = HelpOrUsage("extract", args, error, kZipExtractUsage); status >= 0)
        return status;

    ZipReadSession session("extract", parsed, true);
    TZipArchiver& zip = session.Zip;
    const std::string& archive = parsed.Positional.front();
    zip.FileName = AbsolutePath(archive);
    zip.BaseDir = AbsolutePath(parsed.Folder.empty() ? "." : parsed.Folder);
    zip.ReadingThreads = parsed.Threads;
    // Asked before the format test, so that a file which cannot be read is reported with its
    // reason and not as "bad format".
    if (const std::string reason = UnreadableReason(zip.FileName); !reason.empty()) {
        session.Report(archive + ": " + reason);
        return 1;
    }
    if (!session.CheckQuietly()) {
        session.Report(archive + ": bad format");
        return 1;
    }
    try {
        zip.Open(ZipOpenMode::ReadOnly);
        session.WarnIfRecovered(archive);
        zip.ExtractMatching(kEveryEntry, kEveryAttribute);
        zip.Close();
    } catch (const std::exception& e) {
        zip.Close();
        session.ReportError(archive, e);
        return 1;
    }
    // Failed entries throw nothing here: the handlers counted them, so a run that reached its end
    // can still return 1.
    return session.Failures > 0 ? 1 : 0;
}

} // namespace vst::cli
