/*
 * Fills a temporary folder with copies of built test plug-ins, loads a sorted list from it, and
 * searches the process's memory map for libraries of a folder.
 */
#include "PluginTestSupport.h"

#include <QFile>

#include <filesystem>

namespace vst::test {

PluginFolder& PluginFolder::add(const std::string& plugin, std::string fileName) {
    if (fileName.empty())
        fileName = plugin + ".plu";
    // copy_file throws if the target exists, so a file name can be added once.
    std::filesystem::copy_file(std::filesystem::path(VST_TEST_PLUGIN_DIR) / (plugin + ".plu"),
                               dir_ / fileName);
    return *this;
}

TPluginsList PluginFolder::load() const {
    TPluginsList list;
    list.FindPlugins(path());
    list.SortPlugins();
    return list;
}

bool AnyLibraryLoadedFrom(const QString& folder) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The slash keeps /tmp/a from matching /tmp/ab/x.plu.
    return QString::fromLocal8Bit(maps.readAll()).contains(folder + u'/');
}

} // namespace vst::test
