#pragma once

// libburn, libisofs and libisoburn together. libburn declares its types in namespace
// burn for C++, while libisoburn's header names them unqualified, so it must see them.
#include <cstdint>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

using namespace burn; // NOLINT: needed by the header below

#include <libisoburn/libisoburn.h>
