#pragma once

#include <QString>

namespace vst {

// One load of a plug-in library, released when the object goes. Loading is by full path
// with every symbol bound at once and nothing exported to later loads.
class PluginLibrary {
public:
    // A library that failed to load is empty: test it before use.
    explicit PluginLibrary(const QString& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }

    // The export of that name as a function pointer, or null when it is missing.
    template <typename Function> Function Find(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    void* Symbol(const char* name) const;

    void* handle_ = nullptr;
};

} // namespace vst
