#pragma once

#include "PluginWorker.h"
#include "PluginsList.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vst::test {

// A temporary plug-in folder holding copies of the project's test plug-ins.
class PluginFolder {
public:
    // Copies testplugins/<plugin>.plu in, under fileName (default: the same name).
    PluginFolder& add(const std::string& plugin, std::string fileName = {});
    QString path() const { return QString::fromStdString(dir_.path().string()); }
    const TempDir& dir() const { return dir_; }
    // FindPlugins and SortPlugins on this folder, as start-up does.
    TPluginsList load() const;

private:
    TempDir dir_;
};

// True while some library of the folder is mapped into this process.
bool AnyLibraryLoadedFrom(const QString& folder);

// A backup worker stand-in that records what a stage reports, in order:
// "step:<text>" and "log<level>:<text>".
class ScriptedWorker : public PluginWorker {
public:
    void ShowStep(const QString& text) override { events.append(QStringLiteral("step:") + text); }
    void WriteLogLine(const QString& text, int level) override {
        events.append(QStringLiteral("log%1:").arg(level) + text);
        logLines.emplace_back(text, level);
    }
    int FailedFileCount() const override { return failedFiles; }

    int failedFiles = 0;
    QStringList events;
    std::vector<std::pair<QString, int>> logLines;
};

} // namespace vst::test
