/*
 * Holds the argument handling shared by the zip subcommands. The parsers return an error text,
 * with empty meaning success, and HelpOrUsage turns that text into output and an exit status. File
 * arguments go through LocalPath, so that paths reach the system calls in the file system's own
 * encoding.
 */
#include "ZipCliArgs.h"

#include "PasswordInput.h"
#include "ZipPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vst::cli {

std::string LocalPath(const QString& arg) {
    return QFile::encodeName(arg).toStdString();
}

std::string AbsolutePath(const std::string& path) {
    return ExpandPath(path, QFile::encodeName(QDir::currentPath()).toStdString());
}

// Stops at the first error, so out may be partly filled when a text is returned.
std::string ParseZipReadArgs(const QStringList& args, int options, ZipReadArgs& out) {
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // A lone \"-\" and everything after \"--\" are positional, which allows file names that
        // begin with a dash.
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            out.Positional.push_back(LocalPath(a));
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("-p") || a == QLatin1String("--password")) {
            // The flag is tested rather than the text, so an empty password counts as given and a
            // second one is still refused.
            if (!hasValue || out.PasswordGiven)
                return "give one password, with -p or --password-file";
            out.Password = args[++i].toStdString();
            out.PasswordGiven = true;
        } else if (a == QLatin1String("--password-file")) {
            if (!hasValue || out.PasswordGiven)
                return "give one password, with -p or --password-file";
            const std::optional<std::string> password = ReadPasswordFile(args[++i]);
            if (!password)
                return "cannot read the password file";
            out.Password = *password;
            out.PasswordGiven = true;
        } else if ((options & kOptionFolder) && a == QLatin1String("-d")) {
            // A subcommand that does not set this bit never gets here: -d then ends as an unknown
            // option. The same holds for --json and --threads.
            if (!hasValue)
                return "-d needs a folder";
            out.Folder = LocalPath(args[++i]);
        } else if ((options & kOptionJson) && a == QLatin1String("--json")) {
            out.Json = true;
        } else if ((options & kOptionThreads) && a == QLatin1String("--threads")) {
            // i is passed by reference and moves to the value, so the loop does not take the
            // number for a path.
            if (std::string error = ParseThreadCount(args, i, out.Threads); !error.empty())
                return error;
        } else {
            return "unknown option " + a.toStdString();
        }
    }
    return {};
}

std::string ParseThreadCount(const QStringList& args, qsizetype& i, unsigned& out) {
    bool ok = false;
    // A missing value leaves ok false, as does text like \"8x\". With \"--threads 8\" at i = 3, i
    // becomes 4 and threads 8.
    const int threads = i + 1 < args.size() ? args[++i].toInt(&ok) : -1;
    // Checked before the cast, which would turn a negative number into a huge unsigned one.
    if (!ok || threads < 0 || threads > 256)
        return "the number of threads must be 0 to 256";
    out = static_cast<unsigned>(threads);
    return {};
}

std::string UnreadableReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "the file does not exist" : std::strerror(errno);
    // Needs its own test, because opening a folder read-only succeeds on Linux.
    if (S_ISDIR(st.st_mode))
        return "it is a folder, not a file";
    // Opening is the real test of access; the descriptor is not used for reading.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

int HelpOrUsage(const char* subcommand, const QStringList& args, const std::string& error,
                const char* usage) {
    // Looked at before the error, because ParseZipReadArgs reports --help as an unknown option.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::printf("Usage: vst-cli zip %s ...\n%s", subcommand, usage);
        return 0;
    }
    if (error.empty())
        return -1;
    std::fprintf(stderr, "vst-cli zip %s: %s\n\nUsage:\n%s", subcommand, error.c_str(), usage);
    return 2;
}

} // namespace vst::cli
