/*
 * Verifies archives in two ways. Testing passes a list of archives to the program's worker,
 * through a helper that repair uses too, with a terminal interface carrying password and save
 * file. Checking takes one archive and drives the engine itself: readable file, format test,
 * opening, then a look for broken entries. The first stage that fails decides the message.
 */
#include "ZipReadCommands.h"

#include "ArchiveOperation.h"
#include "Task.h"
#include "Utf8Text.h"
#include "ZipReadSession.h"

#include <cstdio>

namespace vst::cli {

const char* const kZipTestUsage =
    "  test ARCHIVE... [-p PASSWORD | --password-file FILE] [--threads N]\n"
    "      Decompresses every entry and checks its size and CRC-32; a line per archive and\n"
    "      per failed entry on standard output, as the program's messages window shows them.\n"
    "      --threads N        threads that decompress, 0 (default) one per core; the\n"
    "                         lines are the same for every count\n";

const char* const kZipCheckUsage =
    "  check ARCHIVE [-p PASSWORD | --password-file FILE]\n"
    "      Tells whether the file reads as an archive: an end record, or local headers\n"
    "      that can be found and tested when the directory is gone.\n";

// Runs an archive operation of the program's worker on the parsed arguments.
int RunWorkerOperation(TExtThread::Operation operation, const ZipReadArgs& parsed,
                       const QStringList& archives, std::optional<QString> saveFile) {
    TerminalUi ui;
    // Goes by the flag, not by the text, so an empty password that was given explicitly is still
    // handed over.
    if (parsed.PasswordGiven)
        ui.Password = parsed.Password;
    // Repair passes its target here; test passes no value, as it writes no archive.
    ui.SaveFile = std::move(saveFile);
    // The operation works on the listed archives, so a default task stands in where a configured
    // one would be passed.
    TTask unnamed;
    return RunArchiveOperation(unnamed, operation, archives, parsed.Threads, ui);
}

int RunZipTest(const QStringList& args) {
    ZipReadArgs parsed;
    std::string error = ParseZipReadArgs(args, kOptionThreads, parsed);
    if (error.empty() && parsed.Positional.empty())
        error = "give at least one ARCHIVE";
    if (const int status = HelpOrUsage("test", args, error, kZipTestUsage); status >= 0)
        return status;
    QStringList archives;
    for (const std::string& archive : parsed.Positional)
        archives << QString::fromStdString(AbsolutePath(archive));
    return RunWorkerOperation(TExtThread::Test, parsed, archives, std::nullopt);
}

int RunZipCheck(const QStringList& args) {
    ZipReadArgs parsed;
    std::string error = ParseZipReadArgs(args, 0, parsed);
    if (error.empty() && parsed.Positional.size() != 1)
        error = "give one ARCHIVE";
    if (const int status = HelpOrUsage("check", args, error, kZipCheckUsage); status >= 0)
        return status;
    ZipReadSession session("check", parsed, false);
    const std::string& archive = parsed.Positional.front();
    session.Zip.FileName = AbsolutePath(archive);
    if (const std::string reason = UnreadableReason(session.Zip.FileName); !reason.empty()) {
        session.Report(archive + ": " + reason);
        return 1;
    }
    // Called directly and not through CheckQuietly: failures met in this test are then printed and
    // counted in Failures, which the verdict below needs.
    if (!session.Zip.CheckArchive()) {
        session.Report(archive + ": bad format");
        return 1;
    }
    // An end record alone is not enough: what cannot be listed is no archive to the user.
    try {
        session.Zip.Open(ZipOpenMode::ReadOnly);
    } catch (const std::exception& e) {
        session.Report(archive + ": bad format: " + e.what());
        return 1;
    }
    // The entries a scanned archive's test failed are named already.
    const bool broken = session.Failures > 0 || session.ReportBrokenEntries() > 0;
    // The directory has been looked through by now, so the archive can be closed before the
    // verdict. When the test has already counted failures, the look through the directory is left
    // out, and entries are not named twice.
    session.Zip.Close();
    if (broken) {
        session.Report(archive + ": reads as an archive, but entries cannot be read");
        return 1;
    }
    // The success line goes to standard output, while the failures above go to standard error.
    std::printf("%s: reads as an archive\n", PrintableText(archive).c_str());
    return 0;
}

} // namespace vst::cli
