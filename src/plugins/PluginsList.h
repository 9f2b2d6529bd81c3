#pragma once

#include "Paths.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace vst {

class PluginWorker;
class TVarList;

// One accepted plug-in, as its description exports answered at start-up.
struct TPluginInfo {
    QString FileName; // without folder, e.g. "Opticum.plu"
    QString Caption;
    std::int32_t ClassId = 0;
    std::int32_t Order = 0;
    std::int32_t HelpContext = 0;
    bool IsEditor = false;
    bool IsPropEditor = false;
    std::int32_t Version = 0; // in tenths
};

// The plug-in list: filled and sorted once on the main thread at start-up, then read
// without a lock by the main thread and the backup workers.
class TPluginsList {
public:
    // Probes every "*.plu" entry of the folder (not its subfolders), in the order the file
    // system lists them, after forgetting earlier entries. The folder becomes the one
    // every later use loads the libraries from.
    void FindPlugins(const QString& folder = ProgramFolder());
    // Appends the library when it is accepted. A library that does not load, or whose
    // version is above the contract's, is left out silently; one that lacks a description
    // export is reported through the UI port and left out.
    void ProbePlugin(const QString& fileName);
    // Ascending Order; equal keys in no defined order.
    void SortPlugins();

    // Runs every plug-in of the stage class, in list order, on the variables. With a
    // worker (stages 2 and 4): waits for each job, logs its answer and counts its errors.
    // Without one (stages 1 and 5): init, exec and unload, nothing else.
    void RunPlugins(TVarList& vars, int stageClass, PluginWorker* worker) const;

    const QString& Folder() const { return folder_; }
    // Full path of a library of the plug-in folder.
    QString PathOf(const QString& fileName) const { return folder_ + u'/' + fileName; }

    int Count() const { return static_cast<int>(items_.size()); }
    const TPluginInfo& At(int index) const { return items_[static_cast<std::size_t>(index)]; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    QString folder_ = ProgramFolder();
    std::vector<TPluginInfo> items_;
};

} // namespace vst
