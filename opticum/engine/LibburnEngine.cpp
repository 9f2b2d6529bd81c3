/*
 * Assembles the engine's drives and gives them two shared objects: one event thread, on which the
 * timed jobs of its drives are queued, and the link through which a drive asks for an image file
 * name. Drives builds new drive objects at each call and reads the pseudo-drives again, while the
 * optical drives come from the runtime's single scan. SetEvents affects drives already handed out,
 * because they share the link rather than a copy of it.
 */
#include "LibburnEngine.h"

#include "DriveConfig.h"
#include "EventThread.h"
#include "Libburn.h"
#include "LibburnDrive.h"
#include "LibburnRuntime.h"

#include <mutex>

namespace opticum {
namespace {

// The fourth number of the version: this engine layer's own revision.
constexpr std::uint16_t layerRevision = 1;

// A DVD's worth: the recorder's files are limited only by the file system.
constexpr std::int64_t recorderCapacityBlocks = 2295104;

// The receiver of the engine's requests, shared with the drives, which ask it from the
// engine's thread.
struct Requests {
    std::mutex lock;
    EngineEvents* events = nullptr;

    std::string ImageFileName() {
        // Held during the callback too, so SetEvents on another thread waits for the handler to
        // return. The handler itself must not call SetEvents, as this mutex is not recursive. With
        // no receiver the name stays empty.
        const std::lock_guard guard(lock);
        std::string name;
        if (events)
            events->FileSelImage(name);
        return name;
    }
};

std::vector<DriveSpec> driveSpecs() {
    std::vector<DriveSpec> specs;
    // The prefix makes libburn treat a path as a drive: "/tmp/disc" becomes the address
    // "stdio:/tmp/disc", while the plain path serves as the name.
    for (const PseudoDriveSpec& pseudo : ReadPseudoDrives(BurnerConfigFile()))
        specs.push_back(
            {DriveSpec::Kind::Pseudo, "stdio:" + pseudo.Path, pseudo.Path, pseudo.CapacityBlocks});
    for (const OpticalDriveSpec& optical : LibburnRuntime::Instance().OpticalDrives())
        specs.push_back({DriveSpec::Kind::Optical, optical.Address, optical.Name, 0});
    specs.push_back({DriveSpec::Kind::ImageRecorder, {}, "Image Recorder", recorderCapacityBlocks});
    return specs;
}

class LibburnEngine : public BurnEngine {
public:
    // Starting the libraries here makes a failure surface when the engine is connected, not at a
    // later drive call.
    LibburnEngine() { LibburnRuntime::Instance(); }

    std::array<std::uint16_t, 4> Version() override {
        int major = 0, minor = 0, micro = 0;
        isoburn_version(&major, &minor, &micro);
        return {static_cast<std::uint16_t>(major), static_cast<std::uint16_t>(minor),
                static_cast<std::uint16_t>(micro), layerRevision};
    }

    std::vector<std::shared_ptr<BurnDrive>> Drives() override {
        std::vector<std::shared_ptr<BurnDrive>> drives;
        // The closure shares ownership of the requests, so a drive that outlives the engine can
        // still ask.
        auto request = [requests = requests_] { return requests->ImageFileName(); };
        for (DriveSpec& spec : driveSpecs())
            drives.push_back(std::make_shared<LibburnDrive>(std::move(spec), thread_, request));
        return drives;
    }

    void SetEvents(EngineEvents* events) override {
        const std::lock_guard guard(requests_->lock);
        requests_->events = events;
    }

private:
    std::shared_ptr<EventThread> thread_ = std::make_shared<EventThread>();
    std::shared_ptr<Requests> requests_ = std::make_shared<Requests>();
};

} // namespace

std::unique_ptr<BurnEngine> ConnectLibburnEngine() {
    return std::make_unique<LibburnEngine>();
}

} // namespace opticum
