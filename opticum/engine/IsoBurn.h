#pragma once

#include "BurnEngine.h"
#include "DriveSpec.h"

#include <memory>
#include <string>

// Importing a track's file tree and burning an ISO session, on the real engine.
namespace opticum {

// The file tree of the track at the index (0-based), kept with the drive held for the
// burn that adds to it. Throws BurnError.
std::shared_ptr<IsoFolder> ImportTrack(const DriveSpec& drive, int index);

// Writes the track as a new session and answers a result number. An imported root
// folder must come from the same drive and serves one burn. imageFile names the file
// the image recorder writes.
int BurnTrack(const DriveSpec& drive, const IsoTrack& track, int flags, int speed,
              const std::string& imageFile);

} // namespace opticum
