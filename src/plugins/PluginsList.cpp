/*
 * Builds the list of usable plug-ins by loading each library of one folder just long enough to
 * question it. FindPlugins remembers the folder and passes each file name to ProbePlugin, which
 * checks the exports and the version before copying the answers into a new item. The items keep no
 * link to the loaded library, so a later stage loads it again through PathOf. Sorting is a
 * separate step that must follow the search, since new items are appended at the end.
 */
#include "PluginsList.h"

#include "PluginContract.h"
#include "PluginLibrary.h"
#include "UiPort.h"
#include "VarList.h"

#include <QDirIterator>

#include <algorithm>

namespace vst {
namespace {

struct DescriptionExports {
    VstPluginClassIdFn classId;
    VstPluginOrderFn order;
    VstPluginIsEditorFn isEditor;
    VstPluginIsPropEditorFn isPropEditor;
    VstPluginCaptionFn caption;
    VstPluginVersionFn version;
    VstPluginHelpContextFn helpContext;

    explicit DescriptionExports(const PluginLibrary& library)
        : classId(library.Find<VstPluginClassIdFn>("PluginClassId")),
          order(library.Find<VstPluginOrderFn>("PluginOrder")),
          isEditor(library.Find<VstPluginIsEditorFn>("PluginIsEditor")),
          isPropEditor(library.Find<VstPluginIsPropEditorFn>("PluginIsPropEditor")),
          caption(library.Find<VstPluginCaptionFn>("PluginCaption")),
          version(library.Find<VstPluginVersionFn>("PluginVersion")),
          helpContext(library.Find<VstPluginHelpContextFn>("PluginHelpContext")) {}

    // ProbePlugin calls these pointers without further tests, so one missing export rules the
    // library out.
    bool complete() const {
        return classId && order && isEditor && isPropEditor && caption && version && helpContext;
    }
};

// The plug-in allocates the string and the host frees it, after its text has been copied into the
// result.
QString callCaption(VstPluginCaptionFn caption) {
    BSTR text = nullptr;
    caption(&text);
    const QString result = FromBstr(text);
    BstrFree(text);
    return result;
}

} // namespace

void TPluginsList::FindPlugins(const QString& folder) {
    // Set before the search because ProbePlugin builds each full path from it.
    folder_ = folder;
    items_.clear();
    // Any kind of entry counts; one that is not a library fails to load and is skipped.
    QDirIterator it(folder, {QStringLiteral("*.plu")},
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        ProbePlugin(it.nextFileInfo().fileName());
}

void TPluginsList::ProbePlugin(const QString& fileName) {
    const PluginLibrary library(PathOf(fileName));
    if (!library)
        return;
    const DescriptionExports exports(library);
    if (!exports.complete()) {
        Ui().ShowMessage(QStringLiteral("Plugin %1. Cannot load the library.").arg(fileName),
                         UiPort::Icon::Error);
        return;
    }
    // Asked before the other questions, so a library made for a newer contract is not called any
    // further. A version equal to the contract's is accepted.
    const std::int32_t version = exports.version();
    if (version > VST_PLUGIN_INTERFACE_VERSION)
        return;

    TPluginInfo info;
    info.FileName = fileName;
    info.ClassId = exports.classId();
    info.Order = exports.order();
    info.HelpContext = exports.helpContext();
    info.IsEditor = exports.isEditor() != 0;
    info.IsPropEditor = exports.isPropEditor() != 0;
    info.Caption = callCaption(exports.caption);
    info.Version = version;
    items_.push_back(std::move(info));
}

void TPluginsList::SortPlugins() {
    // Plug-ins with equal Order keep the sequence in which they were found: Orders 2, 1, 1 become
    // the two 1s as found, then the 2.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TPluginInfo& a, const TPluginInfo& b) { return a.Order < b.Order; });
}

} // namespace vst
