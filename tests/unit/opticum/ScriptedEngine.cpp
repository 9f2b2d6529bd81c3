/*
 * Plays a burning engine from a prepared script and notes the requests made of its drives, so a
 * test can steer a job and then check what it asked. The factory builds one Shared per engine,
 * holding the script, the record and the event thread; the engine and its drives own it jointly. A
 * drive request is noted at once on the caller's thread. Its scripted answer is then posted to the
 * event thread, which looks up the receiver set by Connect. Write speeds and Reload answer
 * directly, by return or exception.
 */
#include "ScriptedEngine.h"

#include "EventThread.h"

namespace opticum::test {
namespace {

struct Shared {
    Script script;
    std::shared_ptr<Record> record;
    EventThread thread;
    // Guards engineEvents only; the record has a lock of its own.
    std::mutex lock;
    EngineEvents* engineEvents = nullptr;

    void Note(const std::string& call) {
        const std::lock_guard guard(record->lock);
        record->calls.push_back(call);
    }
};

class ScriptedDrive : public BurnDrive {
public:
    ScriptedDrive(std::string name, std::shared_ptr<Shared> shared)
        : name_(std::move(name)), shared_(std::move(shared)) {}

    std::string Name() const override { return name_; }

    std::vector<int> WriteSpeeds() override {
        shared_->Note("WriteSpeeds");
        // The call is noted before the failure is played, so it shows up in the record even when
        // it throws.
        if (shared_->script.speedsFail)
            throw BurnError("The speeds cannot be read.");
        return shared_->script.speeds;
    }

    // A null pointer disconnects the drive: queued events look the receiver up only when they run,
    // so those still waiting are dropped.
    void Connect(DriveEvents* events) override {
        const std::lock_guard guard(receiver_->lock);
        receiver_->events = events;
    }

    void RequestDiscInfo() override {
        shared_->Note("DiscInfo");
        Deliver(
            [disc = shared_->script.disc](DriveEvents& events) { events.DiscInfoArrived(disc); });
    }

    void Erase() override {
        shared_->Note("Erase");
        Deliver(
            [ok = shared_->script.eraseSucceeds](DriveEvents& events) { events.EraseDone(ok); });
    }

    void ImportTrack(int index) override {
        shared_->Note("Import " + std::to_string(index));
        const int result = shared_->script.importResult;
        // A failed import hands over a null folder. On success the record and the event share one
        // folder object, and the record is filled before the event is posted, so a test woken by
        // the event finds it there.
        auto folder = result == ResultOk ? std::make_shared<IsoFolder>() : nullptr;
        {
            const std::lock_guard guard(shared_->record->lock);
            shared_->record->imported = folder;
        }
        Deliver([folder, result](DriveEvents& events) { events.ImportDone(folder, result); });
    }

    void Burn(const IsoTrack& track, int flags, int speed) override {
        shared_->Note("Burn");
        std::string imageFile;
        {
            // The image file is asked for on the caller's thread with this lock held, so the
            // handler must not call SetEvents, which takes the same lock. With no event sink set,
            // the name stays empty.
            const std::lock_guard guard(shared_->lock);
            if (shared_->engineEvents)
                shared_->engineEvents->FileSelImage(imageFile);
        }
        {
            const std::lock_guard guard(shared_->record->lock);
            Record& record = *shared_->record;
            record.track = track;
            // Copied apart from the track, which reaches its root folder through a pointer; this
            // list keeps its entries even if the folder changes later. The root folder must not be
            // null.
            record.files = track.RootFolder->Files;
            record.flags = flags;
            record.speed = speed;
            record.imageFile = imageFile;
        }
        Deliver([result = shared_->script.burnResult](DriveEvents& events) {
            events.BurnDone(result);
        });
    }

    void Reload() override {
        shared_->Note("Reload");
        if (shared_->script.reloadFails)
            throw BurnError("The drive cannot load the disc.");
    }

private:
    // Shared with the queued events, which must not keep the engine (and its thread).
    struct Receiver {
        std::mutex lock;
        DriveEvents* events = nullptr;
    };

    void Deliver(std::function<void(DriveEvents&)> event) {
        // Captures the receiver rather than the drive, so the drive may be gone when the event
        // runs.
        shared_->thread.Post([receiver = receiver_, event = std::move(event)] {
            DriveEvents* events = nullptr;
            {
                // Held only while the pointer is copied, so a handler may call Connect itself
                // without a deadlock.
                const std::lock_guard guard(receiver->lock);
                events = receiver->events;
            }
            if (events)
                event(*events);
        });
    }

    std::string name_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Receiver> receiver_ = std::make_shared<Receiver>();
};

class ScriptedEngine : public BurnEngine {
public:
    explicit ScriptedEngine(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::array<std::uint16_t, 4> Version() override { return shared_->script.version; }

    std::vector<std::shared_ptr<BurnDrive>> Drives() override {
        std::vector<std::shared_ptr<BurnDrive>> drives;
        // Each call makes new drives with receivers of their own; connecting one does not connect
        // a drive of the same name from another call.
        for (const std::string& name : shared_->script.driveNames)
            drives.push_back(std::make_shared<ScriptedDrive>(name, shared_));
        return drives;
    }

    void SetEvents(EngineEvents* events) override {
        const std::lock_guard guard(shared_->lock);
        shared_->engineEvents = events;
    }

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace

std::vector<std::string> Record::Calls() {
    const std::lock_guard guard(lock);
    return calls;
}

EngineFactory ScriptedFactory(const Script& script, const std::shared_ptr<Record>& record) {
    return [script, record]() -> std::unique_ptr<BurnEngine> {
        {
            // Attempts are counted before the unreachable check: two failed ones leave connections
            // at 2. Engines from one factory add to the same record but each has its own event
            // thread.
            const std::lock_guard guard(record->lock);
            ++record->connections;
        }
        if (script.unreachable)
            throw BurnError("The scripted engine is not installed.");
        auto shared = std::make_shared<Shared>();
        shared->script = script;
        shared->record = record;
        return std::make_unique<ScriptedEngine>(shared);
    };
}

} // namespace opticum::test
