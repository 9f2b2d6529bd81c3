/*
 * Reads, erases and reloads the disc of one drive through libburn and libisoburn, with shortcuts
 * for drives that are only files. An operation that needs the library takes the runtime's lock
 * first and then a GrabbedDrive, so that at the end of the scope the drive is released while the
 * lock is still held. Long work is started and then awaited with WaitUntilIdle. Speeds are
 * multiples of the nominal speed for the callers and kB/s for the library.
 */
#include "DiscOperations.h"

#include "GrabbedDrive.h"
#include "Libburn.h"
#include "LibburnRuntime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace opticum {
namespace {

// Pseudo-drives write as fast as the file system allows; they offer the speeds of a
// common CD writer so that a task can keep its choice when it moves to a real drive.
const std::vector<int> kPseudoSpeeds = {4, 8, 16, 24, 48};

constexpr auto kPollPause = std::chrono::milliseconds(50);

// kB/s of the nominal speed ("1x") of the disc's family.
double nominalSpeed(burn_drive* drive) {
    // The profile number tells the family: 0x40 to 0x43 are Blu-ray, 0x10 to 0x2b are DVD, and the
    // rest, including 0 when no profile is reported, counts as CD.
    int profile = 0;
    char name[80] = {};
    burn_disc_get_profile(drive, &profile, name);
    if (profile >= 0x40 && profile <= 0x43)
        return 4496.0;
    if (profile >= 0x10 && profile <= 0x2b)
        return 1385.0;
    return 176.4;
}

std::string pathOf(const DriveSpec& drive) {
    return drive.Address.substr(std::string("stdio:").size());
}

// Free blocks of a pseudo-drive: its capacity less what the sessions so far occupy.
std::int64_t pseudoFreeBlocks(burn_drive* drive, const DriveSpec& spec) {
    int lba = 0, nwa = 0;
    if (isoburn_disc_track_lba_nwa(drive, nullptr, 0, &lba, &nwa) != 1)
        nwa = 0;
    // With a capacity of 358400 blocks and nwa at 100000, 258400 are free. A failed lookup counts
    // the whole capacity as free, and a file grown past its capacity gives 0 instead of a negative
    // number.
    return std::max<std::int64_t>(0, spec.CapacityBlocks - nwa);
}

std::int64_t freeBlocks(burn_drive* drive, const DriveSpec& spec, burn_disc_status status) {
    if (status == BURN_DISC_FULL)
        return 0;
    if (spec.Type == DriveSpec::Kind::Pseudo)
        return pseudoFreeBlocks(drive, spec);
    // The library answers in bytes here, unlike the block counts above.
    return isoburn_disc_available_space(drive, nullptr) / BlockSize;
}

std::vector<std::int64_t> trackLengths(burn_drive* drive) {
    std::vector<std::int64_t> lengths;
    isoburn_toc_disc* disc = isoburn_toc_drive_get_disc(drive);
    if (!disc)
        return lengths;
    int sessionCount = 0;
    isoburn_toc_session** sessions = isoburn_toc_disc_get_sessions(disc, &sessionCount);
    // The tracks of all sessions go into one flat list, session by session.
    for (int s = 0; s < sessionCount; ++s) {
        int trackCount = 0;
        isoburn_toc_track** tracks = isoburn_toc_session_get_tracks(sessions[s], &trackCount);
        for (int t = 0; t < trackCount; ++t) {
            burn_toc_entry entry{};
            isoburn_toc_track_get_entry(tracks[t], &entry);
            lengths.push_back(entry.track_blocks);
        }
    }
    isoburn_toc_disc_free(disc);
    return lengths;
}

bool eraseOptical(const DriveSpec& spec) {
    LibburnRuntime& runtime = LibburnRuntime::Instance();
    auto guard = runtime.Lock();
    const GrabbedDrive drive(spec.Address, false);
    // Asked first, so that a write-once disc ends as a failure without an erase being started.
    if (!isoburn_disc_erasable(drive.get()))
        return false;
    // The 1 asks for a fast erase. The call returns while the drive is still working, so the
    // result may be read only after the wait.
    isoburn_disc_erase(drive.get(), 1);
    WaitUntilIdle(drive.get(), guard);
    return burn_drive_wrote_well(drive.get()) == 1;
}

} // namespace

std::optional<DiscInfo> ReadDiscInfo(const DriveSpec& spec) {
    // The recorder has no disc to ask: it reports its full capacity and a track list that is
    // present but empty.
    if (spec.Type == DriveSpec::Kind::ImageRecorder)
        return DiscInfo{spec.CapacityBlocks, std::vector<std::int64_t>{}};
    LibburnRuntime& runtime = LibburnRuntime::Instance();
    const auto guard = runtime.Lock();
    try {
        const GrabbedDrive drive(spec.Address, false);
        const burn_disc_status status = isoburn_disc_get_status(drive.get());
        if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE && status != BURN_DISC_FULL)
            return std::nullopt;
        return DiscInfo{freeBlocks(drive.get(), spec, status), trackLengths(drive.get())};
    } catch (const BurnError&) {
        return std::nullopt; // no medium to speak of: the drive cannot even be used
    }
}

bool EraseDisc(const DriveSpec& spec) {
    switch (spec.Type) {
    case DriveSpec::Kind::ImageRecorder:
        return true;
    case DriveSpec::Kind::Pseudo: {
        std::error_code error;
        // A missing file is already blank, so it counts as a success.
        if (std::filesystem::exists(pathOf(spec), error))
            std::filesystem::resize_file(pathOf(spec), 0, error);
        return !error;
    }
    case DriveSpec::Kind::Optical:
        try {
            return eraseOptical(spec);
        } catch (const BurnError&) {
            return false; // the erase event carries only success or failure
        }
    }
    return false;
}

std::vector<int> ReadWriteSpeeds(const DriveSpec& spec) {
    if (spec.Type != DriveSpec::Kind::Optical)
        return kPseudoSpeeds;
    const auto guard = LibburnRuntime::Instance().Lock();
    const GrabbedDrive drive(spec.Address, false);
    const double nominal = nominalSpeed(drive.get());
    std::vector<int> speeds;
    burn_speed_descriptor* list = nullptr;
    if (burn_drive_get_speedlist(drive.get(), &list) == 1) {
        // Drives report rounded kB/s, so the quotient needs rounding as well: 1411 / 176.4 is
        // 7.999, which has to become 8 and not 7.
        for (const burn_speed_descriptor* entry = list; entry; entry = entry->next)
            speeds.push_back(static_cast<int>(std::lround(entry->write_speed / nominal)));
        burn_drive_free_speedlist(&list);
    }
    // Without a speed list the drive's current write speed is the one choice, so the result is not
    // empty.
    if (speeds.empty())
        speeds.push_back(
            static_cast<int>(std::lround(burn_drive_get_write_speed(drive.get()) / nominal)));
    return speeds;
}

void ReloadDisc(const DriveSpec& spec) {
    if (spec.Type != DriveSpec::Kind::Optical)
        return; // a file is always loaded
    const auto guard = LibburnRuntime::Instance().Lock();
    // Acquiring with load set is what closes the tray; the drive is released again at once.
    const GrabbedDrive drive(spec.Address, true);
}

void WaitUntilIdle(burn_drive* drive, std::unique_lock<std::recursive_mutex>& guard) {
    while (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE) {
        // The mutex is recursive: if the calling thread held it a second time, this would not let
        // other threads in during the pause.
        guard.unlock();
        std::this_thread::sleep_for(kPollPause);
        guard.lock();
    }
}

int SpeedInKilobytes(burn_drive* drive, int factor) {
    if (factor <= 0)
        return 0;
    // Rounded up so that the limit is not below the chosen speed: factor 8 on a CD is 1411.2,
    // passed on as 1412.
    return static_cast<int>(std::ceil(factor * nominalSpeed(drive)));
}

} // namespace opticum
