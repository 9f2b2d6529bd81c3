#pragma once

#include "ZipArchiver.h"
#include "ZipCliArgs.h"
#include "ZipProgressBar.h"

#include <string>

namespace vst::cli {

// An engine set up for one reading subcommand: the password given, one line on standard
// error per failed entry or refused password, and a progress bar when asked for.
class ZipReadSession {
public:
    ZipReadSession(const char* subcommand, const ZipReadArgs& args, bool progress);
    // Prints "vst-cli zip SUBCOMMAND: text" on standard error.
    void Report(const std::string& text);
    // CheckArchive without reports: the test or extraction that follows reports each
    // failed entry once.
    bool CheckQuietly();
    // Reports an exception of a whole operation, with why the file cannot be read when
    // that is the cause.
    void ReportError(const std::string& archive, const std::exception& error);
    // After opening: a warning line when the directory was made by scanning.
    void WarnIfRecovered(const std::string& archive);
    // After opening: a line for each entry the file ends inside or whose data overlaps
    // another's; how many there were.
    int ReportBrokenEntries();

    TZipArchiver Zip;
    int Failures = 0;

private:
    std::string subcommand_;
    ZipProgressBar bar_;
    bool passwordGiven_;
};

} // namespace vst::cli
