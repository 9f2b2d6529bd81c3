#pragma once

#include <string>

namespace burn {
struct burn_drive;
struct burn_drive_info;
} // namespace burn

namespace opticum {

// One drive held for this process while an operation uses it. Made and destroyed with
// the runtime's lock held.
class GrabbedDrive {
public:
    // Acquires the drive at a libburn address ("stdio:<path>" or a device file); load
    // closes the tray first. Throws BurnError with the libraries' reason.
    GrabbedDrive(const std::string& address, bool load);
    ~GrabbedDrive();
    GrabbedDrive(const GrabbedDrive&) = delete;
    GrabbedDrive& operator=(const GrabbedDrive&) = delete;

    burn::burn_drive* get() const;

private:
    burn::burn_drive_info* info_ = nullptr;
};

} // namespace opticum
