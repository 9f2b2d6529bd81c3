/*
 * Connects an archive engine to the command line through callbacks. Failed entries and refused
 * passwords become lines on standard error and add to a shared count, from which the commands
 * derive their exit status. Progress events feed the bar, which is cleared before a message is
 * printed. The callbacks hold a pointer to the session, so it has to stay where it was built for
 * as long as its engine is used.
 */
#include "ZipReadSession.h"

#include "Utf8Text.h"

#include <cstdio>

namespace vst::cli {

ZipReadSession::ZipReadSession(const char* subcommand, const ZipReadArgs& args, bool progress)
    : subcommand_(subcommand), passwordGiven_(args.PasswordGiven) {
    Zip.Zip64Mode = zmAuto;
    Zip.Options.StorePath = spFullPathWithDrive;
    Zip.Password = args.Password;
    // Counts the failure and answers fxaIgnore itself, as there is no user to choose an action.
    Zip.OnProcessFileFailure = [this](TZipBaseArchiver&, const std::string& name,
                                      TZipProcessOperation, int, int, const std::string& message,
                                      TZipAction& action) {
        Report(name + ": " + message);
        ++Failures;
        action = fxaIgnore;
    };
    // No one to ask on the command line: an entry the given password does not open fails.
    Zip.OnPassword = [this](TZipBaseArchiver&, const std::string& name, std::string&, bool& skip) {
        Report(name + (passwordGiven_
                           ? ": wrong password"
                           : ": encrypted; give the password with -p or --password-file"));
        ++Failures;
        skip = true;
    };
    if (!progress)
        return;
    Zip.OnFileProgress = [this](TZipBaseArchiver&, const std::string& name, double,
                                TZipProcessOperation, TZipProgressPhase phase, bool&) {
        // The name is taken at the start phase alone; later events for the same file would only
        // repeat it.
        if (phase == ppStart)
            bar_.SetFile(name);
    };
    Zip.OnOverallProgress = [this](TZipBaseArchiver&, double percent, TZipProcessOperation,
                                   TZipProgressPhase, bool&) { bar_.SetPercent(percent); };
}

void ZipReadSession::Report(const std::string& text) {
    bar_.Clear();
    std::fprintf(stderr, "vst-cli zip %s: %s\n", subcommand_.c_str(), PrintableText(text).c_str());
}

bool ZipReadSession::CheckQuietly() {
    // Both handlers are set aside and replaced by silent ones with the same answers, ignore and
    // skip. Failures therefore stays unchanged by this check, and the handlers must be put back
    // before the real operation so that it reports and counts.
    const ZipProcessFileFailureEvent failure = std::move(Zip.OnProcessFileFailure);
    const ZipPasswordEvent password = std::move(Zip.OnPassword);
    Zip.OnProcessFileFailure = [](TZipBaseArchiver&, const std::string&, TZipProcessOperation, int,
                                  int, const std::string&,
                                  TZipAction& action) { action = fxaIgnore; };
    Zip.OnPassword = [](TZipBaseArchiver&, const std::string&, std::string&, bool& skip) {
        skip = true;
    };
    const bool readable = Zip.CheckArchive();
    Zip.OnProcessFileFailure = failure;
    Zip.OnPassword = password;
    return readable;
}

void ZipReadSession::ReportError(const std::string& archive, const std::exception& error) {
    // A reason found for the file itself takes precedence over the exception's text, which serves
    // when the file turns out to be readable.
    const std::string reason = UnreadableReason(Zip.FileName);
    Report(archive + ": " + (reason.empty() ? std::string(error.what()) : reason));
}

void ZipReadSession::WarnIfRecovered(const std::string& archive) {
    // A warning only: it leaves Failures alone, so a recovered directory does not by itself make a
    // command fail.
    if (Zip.DirectoryRecovered())
        Report(archive + ": warning: " + EZipException(ZipError::DirectoryDamaged).ErrorMessage);
}

int ZipReadSession::ReportBrokenEntries() {
    int broken = 0;
    for (std::size_t i = 0; i < Zip.Directory().Count(); ++i) {
        const TDirItem& item = Zip.Directory()[i];
        // An entry that is both cut short and overlapping is counted once, as cut short. Two such
        // entries and a lost last one return 3. The result is not added to Failures; callers must
        // look at it themselves.
        if (!item.Truncated && !item.Overlaps)
            continue;
        Report(item.StoredName + ": " +
               EZipException(item.Truncated ? ZipError::EntryCutShort : ZipError::EntryOverlaps)
                   .ErrorMessage);
        ++broken;
    }
    if (const std::optional<EZipException> lost = Zip.LostLastEntry()) {
        Report(Zip.FileName + ": " + lost->ErrorMessage);
        ++broken;
    }
    return broken;
}

} // namespace vst::cli
