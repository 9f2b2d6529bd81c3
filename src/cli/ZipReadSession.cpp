#include "ZipReadSession.h"

#include "Utf8Text.h"

#include <cstdio>

namespace vst::cli {

ZipReadSession::ZipReadSession(const char* subcommand, const ZipReadArgs& args, bool progress)
    : subcommand_(subcommand), passwordGiven_(args.passwordGiven) {
    zip.Zip64Mode = zmAuto;
    zip.Options.StorePath = spFullPathWithDrive;
    zip.Password = args.password;
    zip.OnProcessFileFailure = [this](TZipBaseArchiver&, const std::string& name,
                                      TZipProcessOperation, int, int, const std::string& message,
                                      TZipAction& action) {
        Report(name + ": " + message);
        ++failures;
        action = fxaIgnore;
    };
    // No one to ask on the command line: an entry the given password does not open fails.
    zip.OnPassword = [this](TZipBaseArchiver&, const std::string& name, std::string&, bool& skip) {
        Report(name + (passwordGiven_
                           ? ": wrong password"
                           : ": encrypted; give the password with -p or --password-file"));
        ++failures;
        skip = true;
    };
    if (!progress)
        return;
    zip.OnFileProgress = [this](TZipBaseArchiver&, const std::string& name, double,
                                TZipProcessOperation, TZipProgressPhase phase, bool&) {
        if (phase == ppStart)
            bar_.SetFile(name);
    };
    zip.OnOverallProgress = [this](TZipBaseArchiver&, double percent, TZipProcessOperation,
                                   TZipProgressPhase, bool&) { bar_.SetPercent(percent); };
}

void ZipReadSession::Report(const std::string& text) {
    bar_.Clear();
    std::fprintf(stderr, "vst-cli zip %s: %s\n", subcommand_.c_str(), PrintableText(text).c_str());
}

bool ZipReadSession::CheckQuietly() {
    const TZipProcessFileFailureEvent failure = std::move(zip.OnProcessFileFailure);
    const TZipPasswordEvent password = std::move(zip.OnPassword);
    zip.OnProcessFileFailure = [](TZipBaseArchiver&, const std::string&, TZipProcessOperation, int,
                                  int, const std::string&,
                                  TZipAction& action) { action = fxaIgnore; };
    zip.OnPassword = [](TZipBaseArchiver&, const std::string&, std::string&, bool& skip) {
        skip = true;
    };
    const bool readable = zip.CheckArchive();
    zip.OnProcessFileFailure = failure;
    zip.OnPassword = password;
    return readable;
}

void ZipReadSession::ReportError(const std::string& archive, const std::exception& error) {
    const std::string reason = UnreadableReason(zip.FileName);
    Report(archive + ": " + (reason.empty() ? std::string(error.what()) : reason));
}

void ZipReadSession::WarnIfRecovered(const std::string& archive) {
    if (zip.DirectoryRecovered())
        Report(archive + ": warning: " + EZipException(TZipError::DirectoryDamaged).ErrorMessage);
}

int ZipReadSession::ReportBrokenEntries() {
    int broken = 0;
    for (std::size_t i = 0; i < zip.Directory().Count(); ++i) {
        const TDirItem& item = zip.Directory()[i];
        if (!item.Truncated && !item.Overlaps)
            continue;
        Report(item.StoredName + ": " +
               EZipException(item.Truncated ? TZipError::EntryCutShort : TZipError::EntryOverlaps)
                   .ErrorMessage);
        ++broken;
    }
    if (const std::optional<EZipException> lost = zip.LostLastEntry()) {
        Report(zip.FileName + ": " + lost->ErrorMessage);
        ++broken;
    }
    return broken;
}

} // namespace vst::cli
