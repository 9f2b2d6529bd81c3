/*
 * Each timed request becomes a job in two halves: the disc work runs on the shared event thread,
 * and the closure it returns then hands the result to whichever receiver is connected by that
 * time. The jobs carry copies of the spec and arguments, so later changes to the caller's track
 * don't reach them. WriteSpeeds and Reload skip the queue and run on the calling thread.
 */
#include "LibburnDrive.h"

#include "DiscOperations.h"
#include "EventThread.h"
#include "IsoBurn.h"

#include <utility>

namespace opticum {

LibburnDrive::LibburnDrive(DriveSpec spec, std::shared_ptr<EventThread> thread,
                           ImageFileRequest imageFile)
    : spec_(std::move(spec)), thread_(std::move(thread)), imageFile_(std::move(imageFile)) {}

std::vector<int> LibburnDrive::WriteSpeeds() {
    return ReadWriteSpeeds(spec_);
}

void LibburnDrive::Connect(DriveEvents* events) {
    const std::lock_guard guard(receiver_->lock);
    receiver_->events = events;
}

void LibburnDrive::Post(std::function<Delivery()> work) {
    thread_->Post([receiver = receiver_, work = std::move(work)] {
        const Delivery deliver = work();
        DriveEvents* events = nullptr;
        {
            const std::lock_guard guard(receiver->lock);
            events = receiver->events;
        }
        // Called after the lock is released, so a handler may call Connect without deadlocking on
        // the non-recursive mutex.
        if (events)
            deliver(*events);
    });
}

void LibburnDrive::RequestDiscInfo() {
    Post([spec = spec_]() -> Delivery {
        auto info = ReadDiscInfo(spec);
        return [info](DriveEvents& events) { events.DiscInfoArrived(info); };
    });
}

void LibburnDrive::Erase() {
    Post([spec = spec_]() -> Delivery {
        const bool success = EraseDisc(spec);
        return [success](DriveEvents& events) { events.EraseDone(success); };
    });
}

void LibburnDrive::ImportTrack(int index) {
    Post([spec = spec_, index]() -> Delivery {
        try {
            // The qualification is needed: inside the class the plain name finds the member
            // function, which hides the free one.
            auto folder = opticum::ImportTrack(spec, index);
            return [folder](DriveEvents& events) { events.ImportDone(folder, ResultOk); };
        } catch (const BurnError&) {
            return [](DriveEvents& events) { events.ImportDone(nullptr, ResultFailed); };
        }
    });
}

void LibburnDrive::Burn(const IsoTrack& track, int flags, int speed) {
    Post([spec = spec_, track, flags, speed, imageFile = imageFile_]() -> Delivery {
        // Only the image recorder asks for a file name, on the event thread just before the burn.
        const std::string image =
            spec.Type == DriveSpec::Kind::ImageRecorder ? imageFile() : std::string();
        const int result = BurnTrack(spec, track, flags, speed, image);
        return [result](DriveEvents& events) { events.BurnDone(result); };
    });
}

void LibburnDrive::Reload() {
    ReloadDisc(spec_);
}

} // namespace opticum
