/*
 * Holds the host pointers in two separate atomics, so workers read them without a lock; each is
 * stored and loaded on its own, not as a pair.
 */
#include "PluginHost.h"

#include <QCoreApplication>

#include <atomic>

namespace vst {
namespace {

std::atomic<void*> application{nullptr};
std::atomic<void*> mainWindow{nullptr};

} // namespace

void SetPluginHost(const PluginHostContext& context) {
    application.store(context.Application);
    mainWindow.store(context.MainWindow);
}

PluginHostContext PluginHost() {
    void* app = application.load();
    if (!app)
        app = QCoreApplication::instance();
    return {app, mainWindow.load()};
}

} // namespace vst
