#pragma once

#include "TempDir.h"

#include <QString>

namespace vst::test {

// A private home for one test: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into a
// temporary folder and the data folder (vst.ini, Tasks/, log.html) is its "data" folder.
class IsolatedHome {
public:
    IsolatedHome();
    ~IsolatedHome();

    const TempDir& dir() const { return dir_; }
    QString data() const;  // the data folder
    QString tasks() const; // data()/Tasks, made
    // Writes data/vst.ini: the [System] lines given, with backups at normal priority (at
    // the default idle priority a busy machine starves a test's runs for minutes), then
    // the further sections given.
    void writeSettings(const std::string& systemLines = {},
                       const std::string& moreSections = {}) const;
    // Writes a task file Tasks/<name>.ini with the given text.
    QString writeTask(const QString& name, const std::string& text) const;

private:
    TempDir dir_;
    QByteArray savedHome_, savedConfig_, savedData_;
};

} // namespace vst::test
