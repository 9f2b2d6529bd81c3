#pragma once

#include <cstdint>
#include <string>

namespace opticum {

// One entry of the real engine's drive list.
struct DriveSpec {
    enum class Kind {
        Pseudo,        // a file that behaves like a rewritable disc
        Optical,       // a real drive
        ImageRecorder, // writes a fresh image to a file named when burning
    };
    Kind Type = Kind::Pseudo;
    std::string Address;             // libburn's address; empty for the image recorder
    std::string Name;                // shown to the user
    std::int64_t CapacityBlocks = 0; // disc size of the pseudo-drives and the recorder
};

} // namespace opticum
