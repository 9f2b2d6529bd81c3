#include "Commands.h"

#include <cstdio>

namespace vst::cli {

int RunZipCommand(const QStringList&) {
    std::fputs("vst-cli zip: not available yet\n", stderr);
    return 2;
}

} // namespace vst::cli
