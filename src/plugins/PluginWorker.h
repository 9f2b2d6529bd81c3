#pragma once

#include <QString>

namespace vst {

// What a plug-in stage needs from the backup worker that runs it. Called on the worker's
// own thread; the worker hands screen and log updates to the main thread through its
// synchronised progress report.
class PluginWorker {
public:
    virtual ~PluginWorker() = default;

    // Shows the text as the worker's current step and as the task's StatusText, with no
    // log line.
    virtual void ShowStep(const QString& text) = 0;
    // Writes one log entry, with its date header, at level 0, 1 or 2 (LogLevel).
    virtual void WriteLogLine(const QString& text, int level) = 0;
    // Files that failed in this run so far.
    virtual int FailedFileCount() const = 0;

    // Plug-in jobs of this run that answered with an error; RunPlugins adds to it.
    int PluginErrorCount = 0;
};

} // namespace vst
