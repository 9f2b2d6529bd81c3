#pragma once

#include <QString>

#include <vector>

namespace vst {

// The log as the program's log window and a browser show it. log.html itself is a
// fragment whose image links use "\": it is read here, never changed.

struct LogEntry {
    QString When;    // "Date:... Time:...", empty for an entry written without its date
    int Level = -1;  // LogInformation, LogWarning, LogError; -1 for any other
    QString Message; // as written: it may carry markup
};

// The entries of the log file, oldest first; an unreadable or missing file has none.
std::vector<LogEntry> ReadLogEntries(const QString& logFile);

// Writes a whole HTML page beside the log ("log-view.html") that shows it with image
// links using "/", and returns its path. Throws FileWriteError.
QString WriteLogPage(const QString& logFile);

} // namespace vst
