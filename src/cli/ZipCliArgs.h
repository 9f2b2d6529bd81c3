#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace vst::cli {

// The arguments of the reading subcommands (list, test, extract, check, repair).
struct ZipReadArgs {
    std::vector<std::string> Positional;
    std::string Password;
    bool PasswordGiven = false;
    std::string Folder; // -d
    bool Json = false;
    unsigned Threads = 0; // --threads, 0 one per core
};

// Which options a subcommand takes beside -p and --password-file.
enum ZipReadOption { kOptionFolder = 1, kOptionJson = 2, kOptionThreads = 4 };

// Returns an error text, empty when the arguments are sound.
std::string ParseZipReadArgs(const QStringList& args, int options, ZipReadArgs& out);

// The value of --threads (args[i], the option, is followed by it when present): 0 to 256.
// Returns an error text, empty when sound; i moves past the value.
std::string ParseThreadCount(const QStringList& args, qsizetype& i, unsigned& out);

// A command-line argument as a path in the file system's encoding.
std::string LocalPath(const QString& arg);
// A path made absolute against the working folder.
std::string AbsolutePath(const std::string& path);

// Why a file cannot be read as an archive, in words ("the file does not exist", or the
// system's reason); empty when it can be opened for reading.
std::string UnreadableReason(const std::string& path);

// Answers --help (0) and a usage error (2); -1 when the subcommand should go on.
int HelpOrUsage(const char* subcommand, const QStringList& args, const std::string& error,
                const char* usage);

} // namespace vst::cli
