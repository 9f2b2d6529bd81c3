/*
 * Redirects the home variables and the program's data folder into a temporary folder, and writes
 * settings and task files there. The destructor body runs before dir_ is destroyed, so the
 * environment stops pointing at the folder before it is removed.
 */
#include "IsolatedHome.h"

#include "Paths.h"

#include <QDir>

namespace vst::test {

IsolatedHome::IsolatedHome()
    : savedHome_(qgetenv("HOME")), savedConfig_(qgetenv("XDG_CONFIG_HOME")),
      savedData_(qgetenv("XDG_DATA_HOME")) {
    const QString root = QString::fromStdString(dir_.path().string());
    // The config and share folders are made up front; the data folder appears with the first
    // tasks() or write call.
    QDir().mkpath(root + QStringLiteral("/home/.config"));
    QDir().mkpath(root + QStringLiteral("/home/.local/share"));
    qputenv("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/home/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/home/.local/share")).toLocal8Bit());
    SetDataFolder(data());
}

IsolatedHome::~IsolatedHome() {
    SetDataFolder({});
    qputenv("HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfig_);
    qputenv("XDG_DATA_HOME", savedData_);
}

QString IsolatedHome::data() const {
    return QString::fromStdString((dir_ / "data").string());
}

QString IsolatedHome::tasks() const {
    const QString folder = data() + QStringLiteral("/Tasks");
    QDir().mkpath(folder);
    return folder;
}

void IsolatedHome::writeSettings(const std::string& systemLines,
                                 const std::string& moreSections) const {
    // systemLines continue the [System] section, so they must end with a line break if
    // moreSections follows, or its first header would join the last setting.
    dir_.write("data/vst.ini", "[System]\nOption_priority=3\n" + systemLines + moreSections);
}

QString IsolatedHome::writeTask(const QString& name, const std::string& text) const {
    // tasks() makes the folder as a side effect; both paths name the same file, one absolute and
    // one relative to dir_.
    const QString file = tasks() + QLatin1Char('/') + name + QStringLiteral(".ini");
    dir_.write(("data/Tasks/" + name + ".ini").toStdString(), text);
    return file;
}

} // namespace vst::test
