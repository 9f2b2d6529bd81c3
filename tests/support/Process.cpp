#include "Process.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>

namespace vst::test {

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.empty()) process.setWorkingDirectory(QString::fromStdString(workingDir.string()));
    QStringList arguments;
    for (const auto& a : args) arguments << QString::fromStdString(a);
    process.start(QString::fromStdString(program), arguments);
    ProcessResult result;
    if (!process.waitForStarted(30000)) {
        result.output = "cannot start " + program;
        return result;
    }
    process.closeWriteChannel();
    process.waitForFinished(-1);
    result.output = process.readAll().toStdString();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

std::filesystem::path binPath(const std::string& name) {
    const char* dir = std::getenv("VST_BIN_DIR");
    return std::filesystem::path(dir ? dir : ".") / name;
}

} // namespace vst::test
