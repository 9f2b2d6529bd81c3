#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace vst::test {

// Sets the process's umask while the object lives (the usual 022 by default).
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask = 022);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// The permission bits as the stat tool shows them ("600"), or its error text.
std::string StatMode(const std::filesystem::path& file);

} // namespace vst::test
