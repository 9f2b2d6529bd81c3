#pragma once

namespace vst {

// What plug-ins are handed as the host application (PluginInit) and as the main window
// (PluginExec and the page exports). The program sets it on the main thread before any
// worker starts; workers read it.
struct PluginHostContext {
    void* Application = nullptr; // the QApplication*; null: QCoreApplication::instance()
    void* MainWindow = nullptr;  // the main window's QWidget*; null without windows
};

void SetPluginHost(const PluginHostContext& context);
// The context in use, with the application filled in (still null without one).
PluginHostContext PluginHost();

} // namespace vst
