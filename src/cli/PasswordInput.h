#pragma once

#include <QString>

#include <optional>
#include <string>

namespace vst::cli {

// The first line of the file, without its line end; nullopt when it cannot be read.
std::optional<std::string> ReadPasswordFile(const QString& path);

// The first line of standard input; on a terminal the prompt is shown on standard
// error and the typed text is not echoed.
std::string AskPasswordOnTerminal(const QString& prompt);

// The first line of the file when one is named, else asked as above; nullopt when the
// named file cannot be read.
std::optional<std::string> PasswordFromFileOrTerminal(const std::optional<QString>& file,
                                                      const QString& prompt);

} // namespace vst::cli
