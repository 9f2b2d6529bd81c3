/*
 * Runs outside programs to their end and collects their exit code and output, and finds built
 * programs relative to the running test.
 */
#include "Process.h"

#include <QProcess>
#include <QStringList>

namespace vst::test {

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.empty())
        process.setWorkingDirectory(QString::fromStdString(workingDir.string()));
    QStringList arguments;
    for (const auto& a : args)
        arguments << QString::fromStdString(a);
    process.start(QString::fromStdString(program), arguments);
    ProcessResult result;
    // A program that does not start leaves exitCode at its default -1, with the reason as output.
    if (!process.waitForStarted(30000)) {
        result.output = "cannot start " + program;
        return result;
    }
    // A program that reads standard input sees its end at once instead of waiting for ever.
    process.closeWriteChannel();
    // There is no time limit here, so a program that hangs holds up the test.
    process.waitForFinished(-1);
    result.output = process.readAll().toStdString();
    // A crash has no useful exit code and is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

std::filesystem::path binPath(const std::string& name) {
    // Test programs live in <build>/tests, the programs and plug-ins in <build>/bin.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    // From /b/tests/t the two steps up give /b, and the result is /b/bin/name.
    return self.parent_path().parent_path() / "bin" / name;
}

} // namespace vst::test
