/*
 * Wraps dlopen, dlsym and dlclose; after a failed load handle_ is null, so lookups give null and
 * nothing is closed.
 */
#include "PluginLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace vst {

PluginLibrary::PluginLibrary(const QString& path)
    : handle_(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {}

PluginLibrary::~PluginLibrary() {
    if (handle_)
        dlclose(handle_);
}

void* PluginLibrary::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

} // namespace vst
