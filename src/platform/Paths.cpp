/*
 * Works out where the program's files live and makes the data, task and configuration folders when
 * they are asked for. DataFolder prefers the override set through SetDataFolder and otherwise uses
 * a default chosen once, so --home should be applied before paths are fetched.
 */
#include "Paths.h"

#include "PrivateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <unistd.h>

namespace vst {
namespace {

// Guards homeOverride, where an empty text means no override.
QMutex overrideLock;
QString homeOverride;

QString executableFolder() {
    // Linux points this link at the running binary, so the result does not depend on the working
    // directory or on how the program was called.
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return exe.absolutePath();
}

QString ensured(const QString& folder) {
    MakePrivateFolder(folder);
    return folder;
}

} // namespace

QString ProgramFolder() {
    static const QString folder = executableFolder();
    return folder;
}

QString DataFolder() {
    {
        QMutexLocker lock(&overrideLock);
        if (!homeOverride.isEmpty())
            return ensured(homeOverride);
    }
    // Chosen on the first call without an override and kept for the life of the process.
    static const QString fallback = [] {
        const QString program = ProgramFolder();
        // An installed program folder is never a data folder, even for root who may write there.
        const bool installed = QFileInfo::exists(program + QStringLiteral("/INSTALLED"));
        if (!installed && access(QFile::encodeName(program).constData(), W_OK) == 0)
            return program;
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/vestary");
    }();
    return ensured(fallback);
}

void SetDataFolder(const QString& folder) {
    QMutexLocker lock(&overrideLock);
    // A relative folder is fixed against the current directory now, so a later change of directory
    // does not move it.
    homeOverride = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

// Handles the first --home and stops; on failure the arguments stay unchanged.
bool ApplyHomeArgument(QStringList& arguments) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--home")) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return false;
            SetDataFolder(arguments[i + 1]);
            arguments.remove(i, 2);
            return true;
        }
        if (arg.startsWith(QLatin1String("--home="))) {
            // 7 is the length of "--home=".
            const QString folder = arg.mid(7);
            if (folder.isEmpty())
                return false;
            SetDataFolder(folder);
            arguments.remove(i);
            return true;
        }
    }
    return true;
}

QString SettingsFile() {
    return DataFolder() + QStringLiteral("/vst.ini");
}
QString TasksFolder() {
    return ensured(DataFolder() + QStringLiteral("/Tasks"));
}
QString LogFile() {
    return DataFolder() + QStringLiteral("/log.html");
}

QString ConfigFolder() {
    return ensured(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/vestary"));
}

QString TempFolder() {
    return QDir::tempPath();
}

} // namespace vst
