#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace opticum {

// An optical drive found by scanning.
struct OpticalDriveSpec {
    std::string Address; // e.g. "/dev/sr0"
    std::string Name;    // vendor and product
};

// The libraries' process-wide state, one per loaded plug-in: started on first use,
// shut down when the plug-in is unloaded. Every call into the libraries holds Lock().
class LibburnRuntime {
public:
    // Throws BurnError when the libraries cannot start.
    static LibburnRuntime& Instance();

    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(lock_); }

    // Forgets the messages queued so far, so that Failure() reports the next operation's.
    void ClearMessages();
    // The most severe message queued since ClearMessages, or the fallback.
    std::string Failure(const std::string& fallback);

    // The optical drives, scanned at the first call; later calls answer the same list.
    const std::vector<OpticalDriveSpec>& OpticalDrives();

private:
    LibburnRuntime();
    ~LibburnRuntime();

    std::recursive_mutex lock_;
    bool scanned_ = false;
    std::vector<OpticalDriveSpec> opticalDrives_;
};

} // namespace opticum
