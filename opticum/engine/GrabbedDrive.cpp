/*
 * Wraps libisoburn's acquire and release of a drive in an object's lifetime.
 */
#include "GrabbedDrive.h"

#include "BurnEngine.h"
#include "Libburn.h"
#include "LibburnRuntime.h"

#include <vector>

namespace opticum {

GrabbedDrive::GrabbedDrive(const std::string& address, bool load) {
    // The library takes a non-const char pointer, so it gets a copy of its own, ended with a null
    // character.
    std::vector<char> writable(address.begin(), address.end());
    writable.push_back('\0');
    LibburnRuntime& runtime = LibburnRuntime::Instance();
    if (isoburn_drive_aquire(&info_, writable.data(), load ? 1 : 0) <= 0) {
        info_ = nullptr;
        throw BurnError(runtime.Failure("The drive " + address + " cannot be used."));
    }
}

GrabbedDrive::~GrabbedDrive() {
    // The release needs the handle stored in info_, so info_ is freed last.
    isoburn_drive_release(info_[0].drive, 0);
    burn_drive_info_free(info_);
}

burn_drive* GrabbedDrive::get() const {
    return info_[0].drive;
}

} // namespace opticum
