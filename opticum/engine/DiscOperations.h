#pragma once

#include "BurnEngine.h"
#include "DriveSpec.h"

#include <mutex>
#include <optional>
#include <vector>

namespace burn {
struct burn_drive;
} // namespace burn

// The drive operations that work on the disc as it is, on the real engine. Each takes
// the runtime's lock for its calls into the libraries.
namespace opticum {

// None when the drive holds no usable disc (or cannot be reached).
std::optional<DiscInfo> ReadDiscInfo(const DriveSpec& drive);
bool EraseDisc(const DriveSpec& drive);
// Throws BurnError.
std::vector<int> ReadWriteSpeeds(const DriveSpec& drive);
// Throws BurnError.
void ReloadDisc(const DriveSpec& drive);
// Polls until the drive has finished its work, releasing the lock between polls.
void WaitUntilIdle(burn::burn_drive* drive, std::unique_lock<std::recursive_mutex>& guard);
// Write speed in kB/s for a multiple of the nominal speed of the disc in the drive.
int SpeedInKilobytes(burn::burn_drive* drive, int factor);

} // namespace opticum
