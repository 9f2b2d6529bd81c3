#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The burning engine as the job and the page see it. Operations that take time answer
// with an event on the engine's own thread; a handler may start the next operation
// from there. Every failure of a call is a BurnError whose message is shown to the user.
namespace opticum {

class BurnError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Result numbers of the import and burn events.
inline constexpr int ResultOk = 0;
inline constexpr int ResultFailed = 1;       // the drive or the image could not be used
inline constexpr int ResultNoSpace = 2;      // the session does not fit on the disc
inline constexpr int ResultVerifyFailed = 3; // read back, a file differs from its source

// Track options: the name extensions written beside plain ISO 9660.
inline constexpr int IsoOptionJoliet = 1;
inline constexpr int IsoOptionRockRidge = 8;

// Burn flags: a normal burn leaves the disc open for later sessions; Verify reads every
// written file back and compares it with its source.
inline constexpr int BurnFlagsStandard = 20;
inline constexpr int BurnFlagVerify = 1024;

inline constexpr std::int64_t BlockSize = 2048;

struct IsoFile {
    std::string Name;       // name on the disc
    std::string SourcePath; // the file to copy there
};

// The root folder of a track: either new and empty, or imported from a disc by the
// engine (then a subclass of the engine's own that keeps what was imported).
class IsoFolder {
public:
    virtual ~IsoFolder() = default;
    std::vector<IsoFile> Files; // added to the folder's content
};

struct IsoTrack {
    std::string Name; // the volume name
    std::shared_ptr<IsoFolder> RootFolder;
    int Options = 0;
};

struct DiscInfo {
    std::int64_t FreeBlocks = 0;
    // Lengths in blocks of the tracks on the disc; none when the disc shows no track list.
    std::optional<std::vector<std::int64_t>> TrackLengths;
};

// What a drive reports; delivered on the engine's thread.
class DriveEvents {
public:
    virtual ~DriveEvents() = default;
    // The disc in the drive, or none when there is no usable disc.
    virtual void DiscInfoArrived(const std::optional<DiscInfo>& info) = 0;
    virtual void EraseDone(bool success) = 0;
    // The imported root folder (null unless result is ResultOk).
    virtual void ImportDone(std::shared_ptr<IsoFolder> rootFolder, int result) = 0;
    virtual void BurnDone(int result) = 0;
};

class BurnDrive {
public:
    virtual ~BurnDrive() = default;
    virtual std::string Name() const = 0;
    // Write speeds in multiples of the disc's nominal speed, in the drive's order.
    virtual std::vector<int> WriteSpeeds() = 0;
    // Sets the receiver of the drive's events; null disconnects it.
    virtual void Connect(DriveEvents* events) = 0;
    // Each of these answers with its event.
    virtual void RequestDiscInfo() = 0;
    virtual void Erase() = 0;
    virtual void ImportTrack(int index) = 0;
    // speed 0 is the fastest the drive and disc allow.
    virtual void Burn(const IsoTrack& track, int flags, int speed) = 0;
    // Loads the disc again (closes the tray) after an erase or a burn.
    virtual void Reload() = 0;
};

// What the engine asks of its user.
class EngineEvents {
public:
    virtual ~EngineEvents() = default;
    // The engine needs the name of the image file it is about to write.
    virtual void FileSelImage(std::string& fileName) = 0;
};

// One connection to the engine.
class BurnEngine {
public:
    virtual ~BurnEngine() = default;
    virtual std::array<std::uint16_t, 4> Version() = 0;
    virtual std::vector<std::shared_ptr<BurnDrive>> Drives() = 0;
    // Sets the receiver of the engine's requests; null disconnects it.
    virtual void SetEvents(EngineEvents* events) = 0;
};

// Connects to the engine; throws BurnError when it cannot be reached.
using EngineFactory = std::function<std::unique_ptr<BurnEngine>()>;

} // namespace opticum
