#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vst {

// What one rclone command gave back.
struct RcloneResult {
    bool Started = false; // false: rclone could not be run at all (not on PATH)
    bool Stopped = false; // ended because the caller asked it to stop
    int ExitCode = -1;
    QByteArray Output; // standard output
    QString ErrorLine; // rclone's own last error line, or why it did not run
    bool Ok() const { return Started && !Stopped && ExitCode == 0; }
};

// Runs rclone (found on PATH) with an argument list, never through a shell, in a process
// group of its own so that a stop ends every process it started. Blocking: meant for a
// worker thread. RCLONE_CONFIG and the rest of the environment are inherited.
class RcloneProcess {
public:
    using LineHandler = std::function<void(const QByteArray& line)>;
    using StopQuery = std::function<bool()>;

    // Each line rclone writes on standard error (its log and statistics).
    LineHandler OnErrorLine;
    // Asked a few times a second; true ends the command (its whole process group).
    StopQuery Stopped;
    // The longest the command may take; 0 for no limit. Stretched by RcloneTimeScale().
    int TimeoutMs = 0;

    RcloneResult Run(const QStringList& arguments) const;
};

// How many times longer than usual every rclone deadline is: the environment variable
// VST_RCLONE_TIME_SCALE (1 to 100; anything else is 1). For slow links and loaded machines,
// where a remote that is fine would otherwise be given up as not answering.
int RcloneTimeScale();

// The message of one line of rclone's log: the "msg" of a JSON line, or the text after
// the date and time of a plain one.
QString RcloneLogMessage(const QByteArray& line);

} // namespace vst
