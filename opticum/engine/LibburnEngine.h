#pragma once

#include "BurnEngine.h"

#include <memory>

namespace opticum {

// The real engine on libburn, libisofs and libisoburn. Its drives: the pseudo-drives of
// burner.ini, then the optical drives found by scanning, then the image recorder.
// Throws BurnError when the libraries cannot start or burner.ini is malformed.
std::unique_ptr<BurnEngine> ConnectLibburnEngine();

} // namespace opticum
