/*
 * Runs other archive tools and the program's own command line as child processes and hands back
 * what runProcess returns. Each function builds an argument list and adds the password in the form
 * its tool takes. The outside tools are named without a path, while vst-cli is taken from binPath.
 */
#include "ZipTools.h"

namespace vst::test {

ProcessResult unzipTest(const std::filesystem::path& archive, const std::string& password) {
    std::vector<std::string> args{"-t", "-q"};
    if (!password.empty())
        args.insert(args.end(), {"-P", password});
    args.push_back(archive.string());
    return runProcess("unzip", args);
}

ProcessResult sevenZipTest(const std::filesystem::path& archive, const std::string& password) {
    // The value is joined to -p without a space, and the switch is passed even for an empty
    // password, unlike unzip's -P.
    return runProcess("7z", {"t", "-p" + password, "-bd", archive.string()});
}

ProcessResult sevenZipExtract(const std::filesystem::path& archive,
                              const std::filesystem::path& target, const std::string& password) {
    // -y answers the tool's questions with yes, so a file already in the target does not stop the
    // run.
    return runProcess(
        "7z", {"x", "-p" + password, "-bd", "-y", "-o" + target.string(), archive.string()});
}

ProcessResult pythonZipTest(const std::filesystem::path& archive, const std::string& password) {
    // With -c, argv[0] is "-c" itself, so the archive is argv[1] and the password, when given,
    // argv[2]. testzip returns the first bad name or None; an exception also ends Python with a
    // non-zero code.
    static const char* script = R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if len(sys.argv) > 2:
        z.setpassword(sys.argv[2].encode())
    bad = z.testzip()
    if bad is not None:
        print("bad entry", bad)
        sys.exit(1)
    for info in z.infolist():
        z.read(info)
print("ok")
)";
    std::vector<std::string> args{"-c", script, archive.string()};
    if (!password.empty())
        args.push_back(password);
    return runProcess("python3", args);
}

ProcessResult unzipExtract(const std::filesystem::path& archive,
                           const std::filesystem::path& target, const std::string& password) {
    // -o overwrites existing files without asking.
    std::vector<std::string> args{"-q", "-o"};
    if (!password.empty())
        args.insert(args.end(), {"-P", password});
    args.insert(args.end(), {archive.string(), "-d", target.string()});
    return runProcess("unzip", args);
}

ProcessResult vstZip(std::vector<std::string> args) {
    args.insert(args.begin(), "zip");
    return runProcess(binPath("vst-cli").string(), args);
}

std::filesystem::path fixturesDir() {
    return VST_FIXTURES_DIR;
}

} // namespace vst::test
