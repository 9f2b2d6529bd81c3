#pragma once

#include "BurnEngine.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace opticum::test {

// What the scripted engine answers. Its drives all share the one disc.
struct Script {
    bool unreachable = false;
    std::array<std::uint16_t, 4> version = {1, 5, 4, 1};
    std::vector<std::string> driveNames = {"Scripted writer"};
    std::vector<int> speeds = {4, 8, 16};
    bool speedsFail = false;
    std::optional<DiscInfo> disc = DiscInfo{358400, std::vector<std::int64_t>{}};
    bool eraseSucceeds = true;
    int importResult = ResultOk;
    int burnResult = ResultOk;
    bool reloadFails = false;
};

// What the job asked of the engine, in order.
struct Record {
    int connections = 0;
    std::vector<std::string> calls; // "DiscInfo", "Erase", "Import 1", "Burn", "Reload", ...
    IsoTrack track;                 // as handed to Burn
    std::vector<IsoFile> files;     // the root folder's files at that moment
    int flags = -1;
    int speed = -1;
    std::string imageFile;               // the answer to the image-file request
    std::shared_ptr<IsoFolder> imported; // the folder the import handed over

    std::vector<std::string> Calls();
    std::mutex lock;
};

// A burning engine that plays a script, for the states a file cannot show. Its events
// arrive on a thread of its own, as the real engine's do.
EngineFactory ScriptedFactory(const Script& script, const std::shared_ptr<Record>& record);

} // namespace opticum::test
