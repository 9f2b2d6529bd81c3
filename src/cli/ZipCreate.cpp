/*
 * Creates a ZIP archive from the command line with the archiver class TZipArchiver. The arguments
 * are parsed into CreateArgs, the plain paths are checked for existence, and only then is the
 * archiver set up and the archive opened for writing. While it packs, callbacks move the progress
 * bar and count what was skipped. That count decides between exit status 0 and 1, so an archive
 * can be written and the command still return 1.
 */
#include "ZipCreate.h"

#include "FileMask.h"
#include "PasswordInput.h"
#include "Utf8Text.h"
#include "ZipArchiver.h"
#include "ZipCliArgs.h"
#include "ZipPaths.h"
#include "ZipProgressBar.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vst::cli {

// Has no heading of its own, since the callers print one before it: the list of subcommands,
// --help and the argument errors.
const char* const kZipCreateUsage =
    "  create ARCHIVE [-l LEVEL] [--password-file FILE | -p PASSWORD] [--aes]\n"
    "         [-x MASK]... [--no-recurse] [--threads N] PATH...\n"
    "      Packs each PATH (a file, a folder or a mask such as /data/*.doc) as a backup\n"
    "      task does; names are stored as absolute paths without the leading \"/\".\n"
    "      -l LEVEL           compression level 0 (store) to 9, default 6\n"
    "      --password-file F  encrypt entries with the password on the first line of F\n"
    "                         (traditional ZIP encryption unless --aes); /dev/stdin\n"
    "                         takes it from a pipe\n"
    "      -p PASSWORD        the same with the password on the command line, kept for\n"
    "                         older scripts: every user of the machine can read it in\n"
    "                         the process list (ps), so prefer --password-file\n"
    "      --aes              encrypt with AES-256 (WinZip AE-2) instead; needs a password\n"
    "      -x MASK            leave out what MASK names: a name mask (*.tmp) or an\n"
    "                         absolute path (/data/cache, /data/tmp/*.*); repeatable\n"
    "      --no-recurse       do not descend into folders that a mask does not name\n"
    "      --threads N        threads that read and compress, 0 (default) one per core;\n"
    "                         the archive is the same for every count\n"
    "      Exit status: 0 all added, 1 a PATH that does not exist or selects nothing, a\n"
    "      folder or file that could not be read, 2 bad arguments. A PATH without\n"
    "      wildcards that does not exist writes no archive.\n"
    "      Example, with the password kept out of the process list:\n"
    "        vst-cli zip create --password-file ~/.zip-key --aes docs.zip ~/Documents\n";

namespace {

struct CreateArgs {
    std::string Archive;
    // The defaults here are what applies when an option is absent, so the usage text has to change
    // with them.
    int Level = 6;
    std::string Password;
    bool Aes = false;
    // Kept as typed, unlike the paths, which setSelection makes absolute.
    std::vector<std::string> Exclusions;
    bool Recurse = true;
    unsigned Threads = 0;
    // Holds at least one entry once parse has succeeded.
    std::vector<std::string> Paths;
};

// Returns an error text, empty when the arguments are sound.
std::string parse(const QStringList& args, CreateArgs& out) {
    // Kept apart from the password text so that an empty password also counts as given and a
    // second option is refused.
    bool passwordGiven = false;
    bool optionsEnded = false;
    std::vector<std::string> positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // \"--\" ends the options, so \"-- -notes.txt\" packs a file whose name begins with a
        // dash; a lone \"-\" is positional as well.
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            positional.push_back(LocalPath(a));
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("-l") || a == QLatin1String("--level")) {
            bool ok = false;
            // Without a value, or with text that is no number, ok stays false and the check below
            // refuses it. \"-l 9\" passes, \"-l 10\" does not.
            out.Level = hasValue ? args[++i].toInt(&ok) : -1;
            if (!ok || out.Level < 0 || out.Level > 9)
                return "the level must be 0 to 9";
        } else if (a == QLatin1String("-p") || a == QLatin1String("--password")) {
            if (!hasValue || passwordGiven)
                return "give one password, with -p or --password-file";
            // Stored as UTF-8, while paths are converted by LocalPath to the file system's
            // encoding.
            out.Password = args[++i].toStdString();
            passwordGiven = true;
        } else if (a == QLatin1String("--password-file")) {
            if (!hasValue || passwordGiven)
                return "give one password, with -p or --password-file";
            const std::optional<std::string> password = ReadPasswordFile(args[++i]);
            if (!password)
                return "cannot read the password file";
            out.Password = *password;
            passwordGiven = true;
        } else if (a == QLatin1String("--aes")) {
            out.Aes = true;
        } else if (a == QLatin1String("-x") || a == QLatin1String("--exclude")) {
            if (!hasValue)
                return "-x needs a mask";
            // Not made absolute: *.tmp must stay a bare name mask to match in every folder.
            out.Exclusions.push_back(LocalPath(args[++i]));
        } else if (a == QLatin1String("--no-recurse")) {
            out.Recurse = false;
        } else if (a == QLatin1String("--threads")) {
            if (std::string error = ParseThreadCount(args, i, out.Threads); !error.empty())
                return error;
        } else {
            return "unknown option " + a.toStdString();
        }
    }
    // Checked after the loop, so --aes may stand before or after the password option. An empty
    // password is refused here too, although the options themselves accept it.
    if (out.Aes && out.Password.empty())
        return "--aes needs a password, with -p or --password-file";
    // The first positional argument is the archive and the rest are paths: \"docs.zip a b\" gives
    // the archive docs.zip in the working folder and the paths a and b.
    if (positional.size() < 2)
        return "an archive and at least one PATH are needed";
    out.Archive = AbsolutePath(positional.front());
    out.Paths.assign(positional.begin() + 1, positional.end());
    return {};
}

// A backup with a single folder to pack makes that folder the base and takes "*.*" in it.
void setSelection(TZipArchiver& zip, const CreateArgs& args) {
    // With several paths or a mask the base is the root, and each path becomes an absolute mask.
    zip.BaseDir = "/";
    for (const std::string& path : args.Paths)
        zip.FileMasks.push_back(AbsolutePath(path));
    std::error_code ec;
    // For the single folder /data/docs the base becomes /data/docs and the mask \"*.*\"; given
    // together with /data/b, both stay masks under \"/\". The overload with ec does not throw: a
    // path that cannot be examined counts as no folder and stays a mask.
    if (zip.FileMasks.size() == 1 && std::filesystem::is_directory(zip.FileMasks.front(), ec)) {
        // The base has to be copied first, as the next assignment overwrites the mask it comes
        // from.
        zip.BaseDir = zip.FileMasks.front();
        zip.FileMasks = {"*.*"};
    }
    zip.ExclusionMasks = args.Exclusions;
}

// A path without wildcards that is not there is a mistake to stop at, before an existing
// archive of that name is replaced. Returns false after saying so.
bool pathsExist(const CreateArgs& args) {
    // The loop goes on after a missing path, so that one run names all of them.
    bool all = true;
    for (const std::string& path : args.Paths) {
        std::error_code ec;
        // symlink_status does not follow links, so a link with a missing target counts as present.
        // Only \"not found\" stops the command; another error, such as a folder that may not be
        // searched, passes here and is left to the packing. Masks are skipped because matching
        // nothing is reported later, through OnSelectionProblem.
        if (HasWildcards(path) || std::filesystem::symlink_status(AbsolutePath(path), ec).type() !=
                                      std::filesystem::file_type::not_found)
            continue;
        std::fprintf(stderr, "vst-cli zip create: %s: no such file or folder\n", path.c_str());
        all = false;
    }
    return all;
}

} // namespace

int RunZipCreate(const QStringList& args) {
    // Comes before parse, which would refuse --help as an unknown option.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::printf("Usage: vst-cli zip create ...\n%s", kZipCreateUsage);
        return 0;
    }
    CreateArgs parsed;
    if (const std::string error = parse(args, parsed); !error.empty()) {
        std::fprintf(stderr, "vst-cli zip create: %s\n\nUsage:\n%s", error.c_str(),
                     kZipCreateUsage);
        return 2;
    }

    // Must stay ahead of zip.Open, which starts the new archive.
    if (!pathsExist(parsed))
        return 1;

    TZipArchiver zip;
    zip.Zip64Mode = zmAuto;
    zip.Options.StorePath = spFullPathWithDrive;
    zip.Options.Recurse = parsed.Recurse;
    zip.CompressionThreads = parsed.Threads;
    zip.SetCompressionMode(parsed.Level);
    zip.Password = parsed.Password;
    // parse has made sure that AES comes with a password that is not empty.
    zip.Encryption = parsed.Aes ? ZipEncryption::Aes256 : ZipEncryption::Traditional;
    zip.FileName = parsed.Archive;
    setSelection(zip, parsed);

    ZipProgressBar bar;
    // Counts skipped files and selection problems together; the callbacks below change it by
    // reference.
    int failures = 0;
    // Only the start of a file sets the name; the percentage shown comes from the overall
    // progress, not from the single file.
    zip.OnFileProgress = [&](TZipBaseArchiver&, const std::string& name, double,
                             TZipProcessOperation, TZipProgressPhase phase, bool&) {
        if (phase == ppStart)
            bar.SetFile(name);
    };
    zip.OnOverallProgress = [&](TZipBaseArchiver&, double percent, TZipProcessOperation,
                                TZipProgressPhase, bool&) { bar.SetPercent(percent); };
    zip.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string& name, TZipProcessOperation,
                                   int, int, const std::string& message, TZipAction& action) {
        // The bar is cleared first so that the message does not land on the same terminal line.
        bar.Clear();
        std::fprintf(stderr, "vst-cli zip create: skipped %s: %s\n", PrintableText(name).c_str(),
                     PrintableText(message).c_str());
        ++failures;
        // Tells the archiver to leave this file out and go on; the failure still shows in the exit
        // status.
        action = fxaIgnore;
    };

    // Called for a path or folder as a whole, where OnProcessFileFailure deals with single files.
    zip.OnSelectionProblem = [&](TZipBaseArchiver&, ZipSelectionProblem problem,
                                 const std::string& path, int error) {
        bar.Clear();
        // The error number is used only in the other case, where it is an errno value for
        // strerror.
        if (problem == ZipSelectionProblem::NothingMatched)
            std::fprintf(stderr, "vst-cli zip create: nothing matches %s\n",
                         PrintableText(path).c_str());
        else
            std::fprintf(stderr, "vst-cli zip create: cannot read the folder %s: %s\n",
                         PrintableText(path).c_str(), std::strerror(error));
        ++failures;
    };

    try {
        // The callbacks and the selection must be in place by now, since AddMatching works from
        // them. Close is inside the try as well, so a failure while the archive is being finished
        // is reported and gives status 1.
        zip.Open(ZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
    } catch (const std::exception& e) {
        zip.Close();
        bar.Clear();
        std::fprintf(stderr, "vst-cli zip create: %s\n", PrintableText(e.what()).c_str());
        return 1;
    }
    // Reached with a finished archive; 1 here means that something was left out of it.
    return failures > 0 ? 1 : 0;
}

} // namespace vst::cli
