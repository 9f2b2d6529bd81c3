#pragma once

#include "BurnEngine.h"
#include "DriveSpec.h"

#include <functional>
#include <memory>
#include <mutex>

namespace opticum {

class EventThread;

// A drive of the real engine. Its timed operations run on the engine's thread and
// answer through the connected events.
class LibburnDrive : public BurnDrive {
public:
    using ImageFileRequest = std::function<std::string()>;

    LibburnDrive(DriveSpec spec, std::shared_ptr<EventThread> thread, ImageFileRequest imageFile);

    std::string Name() const override { return spec_.Name; }
    std::vector<int> WriteSpeeds() override;
    void Connect(DriveEvents* events) override;
    void RequestDiscInfo() override;
    void Erase() override;
    void ImportTrack(int index) override;
    void Burn(const IsoTrack& track, int flags, int speed) override;
    void Reload() override;

private:
    // The receiver of the events, shared with the queued work so that the work never
    // needs the drive object itself.
    struct Receiver {
        std::mutex lock;
        DriveEvents* events = nullptr;
    };
    using Delivery = std::function<void(DriveEvents&)>;

    // Runs the work on the engine's thread, then hands its result to the receiver.
    void Post(std::function<Delivery()> work);

    DriveSpec spec_;
    std::shared_ptr<EventThread> thread_;
    ImageFileRequest imageFile_;
    std::shared_ptr<Receiver> receiver_ = std::make_shared<Receiver>();
};

} // namespace opticum
