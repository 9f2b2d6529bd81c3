#include "ZipReadCommands.h"
#include "ZipReadSession.h"

#include <cstdio>

namespace vst::cli {

const char* const kZipTestUsage =
    "  test ARCHIVE... [-p PASSWORD | --password-file FILE]\n"
    "      Decompresses every entry and checks its size and CRC-32; one line per archive\n"
    "      on standard output, one line per failed entry on standard error.\n";

const char* const kZipCheckUsage =
    "  check ARCHIVE [-p PASSWORD | --password-file FILE]\n"
    "      Tells whether the file reads as an archive: an end record, or local headers\n"
    "      that can be found and tested when the directory is gone.\n";

namespace {

// Tests one archive as the archive-operation worker does; false when anything failed.
bool testArchive(ZipReadSession& session, const std::string& archive) {
    TZipArchiver& zip = session.zip;
    zip.FileName = AbsolutePath(archive);
    const int before = session.failures;
    if (!session.CheckQuietly()) {
        session.Report(archive + ": bad format");
        return false;
    }
    try {
        zip.Open(TZipOpenMode::ReadOnly);
        zip.TestMatching("*.*", 0x28BF);
        zip.Close();
    } catch (const std::exception& e) {
        zip.Close();
        session.ReportError(archive, e);
        return false;
    }
    const int failed = session.failures - before;
    if (failed > 0) {
        session.Report(archive + ": " + std::to_string(failed) + (failed == 1 ? " entry" : " entries") +
                       " failed");
        return false;
    }
    std::printf("%s: OK\n", archive.c_str());
    return true;
}

} // namespace

int RunZipTest(const QStringList& args) {
    ZipReadArgs parsed;
    std::string error = ParseZipReadArgs(args, 0, parsed);
    if (error.empty() && parsed.positional.empty()) error = "give at least one ARCHIVE";
    if (const int status = HelpOrUsage("test", args, error, kZipTestUsage); status >= 0) return status;
    ZipReadSession session("test", parsed, true);
    bool allWell = true;
    for (const std::string& archive : parsed.positional) allWell = testArchive(session, archive) && allWell;
    return allWell ? 0 : 1;
}

int RunZipCheck(const QStringList& args) {
    ZipReadArgs parsed;
    std::string error = ParseZipReadArgs(args, 0, parsed);
    if (error.empty() && parsed.positional.size() != 1) error = "give one ARCHIVE";
    if (const int status = HelpOrUsage("check", args, error, kZipCheckUsage); status >= 0) return status;
    ZipReadSession session("check", parsed, false);
    const std::string& archive = parsed.positional.front();
    session.zip.FileName = AbsolutePath(archive);
    if (!session.zip.CheckArchive()) {
        session.Report(archive + ": bad format");
        return 1;
    }
    std::printf("%s: reads as an archive\n", archive.c_str());
    return 0;
}

} // namespace vst::cli
