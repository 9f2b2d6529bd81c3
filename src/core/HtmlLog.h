#pragma once

#include <QString>

namespace vst {

// The HTML log, LogFile(): entries of three lines (date and time, level image, coloured
// message), each line ended by CR LF, UTF-8, no header. One writer: the main thread.

enum LogLevel { LogInformation = 0, LogWarning = 1, LogError = 2 };

// Appends one entry; withDate false leaves out the date line. Any other level number
// writes an empty colour and image name. The message may carry markup and is written as
// it is (callers escape the file names and error texts they put in); line breaks become
// spaces so that every entry keeps its three lines, other control characters escapes. Also puts
// the level images beside the log when they are missing. Never throws: returns false
// when the entry could not be written, so the caller's work goes on.
bool WriteLog(const QString& message, bool withDate, int level);

// Keeps only the last 3 x entries lines of the file; a file with no more lines than that
// is left untouched. Returns false when the file could not be rewritten.
bool TrimLog(const QString& file, long long entries);

// What the windows (or standard error) show when the log refused an entry or a trim.
QString LogNotWritten();
QString LogNotTrimmed();

// "View log...": opens the log with the desktop's handler, or says it is empty.
void ViewProtocol();
// "Clear Log": asks, then deletes the log; or says it is empty.
void ClearProtocol();

} // namespace vst
