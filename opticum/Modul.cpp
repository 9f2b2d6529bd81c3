/*
 * Carries one burn job from the task's variables to a status the host can read. Start asks the
 * drive about the disc, and each later step begins in the callback that answers the one before:
 * disc information, then an erase or an import where needed, then the burn. Steps that may throw
 * run inside Guarded, which turns an exception into a failed answer. Every path ends in Finish,
 * which stores the status and text before it marks the job as finished.
 */
#include "Modul.h"

#include "Params.h"

#include <QFile>

#include <filesystem>
#include <numeric>

namespace opticum {
namespace {

// The archive must fit with this much to spare.
constexpr std::int64_t spareBytes = 20480;
constexpr std::int64_t mebibyte = 1048576;
// The track's options: Joliet and Rock Ridge names beside ISO 9660.
constexpr int kTrackOptions = IsoOptionJoliet | IsoOptionRockRidge;

const QString kCodStatus = QStringLiteral("Sys_cod_status");
const QString kTextStatus = QStringLiteral("Sys_text_status");

// Throws if the file cannot be read, so it has to be called inside Guarded, where a missing
// archive becomes the job's failure text.
std::int64_t fileSize(const QString& path) {
    return static_cast<std::int64_t>(
        std::filesystem::file_size(QFile::encodeName(path).toStdString()));
}

// Whole mebibytes, halves to the even number.
std::int64_t roundedMebibytes(std::int64_t bytes) {
    // 2.5 MiB leaves a rest of exactly half and stays at the even 2, while 3.5 MiB goes up to 4.
    // Anything above half goes up.
    std::int64_t whole = bytes / mebibyte;
    const std::int64_t rest = bytes % mebibyte;
    if (2 * rest > mebibyte || (2 * rest == mebibyte && whole % 2 == 1))
        ++whole;
    return whole;
}

} // namespace

// A job that is switched off connects to nothing and leaves Engine and Drive null. A failed set-up
// is already finished when the constructor returns, which Start checks before it uses Drive.
TModul::TModul(vst::TVarList& vars, const EngineFactory& connect)
    : Vars(vars), Enabled(SwitchOn(vars, KeyEnable)) {
    if (!Enabled)
        return;
    try {
        Engine = connect();
        Engine->SetEvents(this);
        Drives = Engine->Drives();
        const int position = PositionOf(Vars, KeyDrive);
        if (position < 0 || position >= static_cast<int>(Drives.size()))
            throw BurnError("The engine has no drive at position " + std::to_string(position) +
                            ".");
        Drive = Drives[static_cast<std::size_t>(position)];
        Drive->Connect(this);
    } catch (const std::exception& error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

// Unregisters this object so that neither drive nor engine keeps a pointer to a deleted job.
// Either may be null: both when the job is switched off, Drive alone when no drive could be
// chosen.
TModul::~TModul() {
    if (Drive)
        Drive->Connect(nullptr);
    if (Engine)
        Engine->SetEvents(nullptr);
}

void TModul::Start() {
    if (!Enabled) {
        Finish(QStringLiteral(VST_PLUGIN_STATUS_WARNING), QStringLiteral("It Is Unplugged."));
        return;
    }
    if (IsFinished())
        return; // the set-up failed; its answer stands
    // A missing setting names no image file, rather than one named by the not-found mark.
    const QString imageFile = Var(KeyImageFileName);
    if (imageFile != vst::TVarList::NotFound)
        ImageFileName = QFile::encodeName(imageFile).toStdString();
    Guarded([this] { Drive->RequestDiscInfo(); });
}

void TModul::DiscInfoArrived(const std::optional<DiscInfo>& info) {
    // No information at all and information without track lengths are separate failures. A list of
    // lengths that is present but empty is neither: it leads to a new root folder.
    if (!info)
        return Fail(QStringLiteral("Error. No disk."));
    if (!info->TrackLengths)
        return Fail(QStringLiteral("Error. No track."));
    Guarded([this, &info] {
        DiscTracks = *info->TrackLengths;
        ArchiveSize = fileSize(Var(QStringLiteral("Sys_full_arc_name")));
        FreeBytes = info->FreeBlocks * BlockSize;
        // The 64-bit start value makes the whole sum 64-bit; a plain 0 would add up in int.
        UsedBytes =
            std::accumulate(DiscTracks.begin(), DiscTracks.end(), std::int64_t{0}) * BlockSize;
        CheckSpaceAndGoOn();
    });
}

void TModul::CheckSpaceAndGoOn() {
    // An archive of 1,000,000 bytes needs at least 1,020,480 free. If there is less, the disc is
    // erased only when the task allows it, and the job goes on in EraseDone.
    if (FreeBytes < ArchiveSize + spareBytes) {
        if (SwitchOn(Vars, KeyEraseCDBeforeWrite))
            return Drive->Erase();
        return Fail(QStringLiteral("Disk is full. Free: %1 bytes. Required: %2 bytes.")
                        .arg(FreeBytes)
                        .arg(ArchiveSize));
    }
    if (DiscTracks.empty())
        return BuildAndBurn(nullptr);
    // Tracks count from zero, so with three on the disc track 2, the last, is imported. ImportDone
    // receives its folder.
    Drive->ImportTrack(static_cast<int>(DiscTracks.size()) - 1);
}

void TModul::EraseDone(bool success) {
    if (!success)
        return Fail(QStringLiteral("Erase. Error."));
    // Nothing is left to import after an erase, so the burn starts with a new folder.
    Guarded([this] {
        ReloadDisc();
        BuildAndBurn(nullptr);
    });
}

void TModul::ImportDone(std::shared_ptr<IsoFolder> rootFolder, int result) {
    if (result != ResultOk)
        return Fail(QStringLiteral("Import. Error: %1").arg(result));
    Guarded([this, &rootFolder] { BuildAndBurn(std::move(rootFolder)); });
}

// A null folder means starting with an empty one; an imported folder keeps its entries and gets
// the archive added. Track is a member, so it is still there after this call returns.
void TModul::BuildAndBurn(std::shared_ptr<IsoFolder> rootFolder) {
    const int speed = ChosenSpeed();
    if (!rootFolder)
        rootFolder = RootFolder = std::make_shared<IsoFolder>();
    Track = IsoTrack{Var(QStringLiteral("Sys_task_name")).toStdString(), std::move(rootFolder),
                     kTrackOptions};
    Track.RootFolder->Files.push_back(
        {Var(QStringLiteral("Sys_arc_name")).toStdString(),
         QFile::encodeName(Var(QStringLiteral("Sys_full_arc_name"))).toStdString()});
    const int flags =
        BurnFlagsStandard | (SwitchOn(Vars, KeyCheckAfterWriting) ? BurnFlagVerify : 0);
    Drive->Burn(Track, flags, speed);
}

int TModul::ChosenSpeed() {
    try {
        const std::vector<int> speeds = Drive->WriteSpeeds();
        const int position = PositionOf(Vars, KeySpeed);
        // A position outside the list, such as -1, falls through to the 0 at the end, as does an
        // exception.
        if (position >= 0 && position < static_cast<int>(speeds.size()))
            return speeds[static_cast<std::size_t>(position)];
    } catch (const std::exception&) {
        // Whatever keeps the speed from being read, the drive burns at its fastest.
    }
    return 0;
}

void TModul::BurnDone(int result) {
    const bool burnt = result == ResultOk;
    const QString code = QLatin1String(burnt ? VST_PLUGIN_STATUS_SUCCESS : VST_PLUGIN_STATUS_ERROR);
    const QString text = burnt ? QStringLiteral("Operation: burn. Result: success. Total: %1 Mb.")
                                     .arg(roundedMebibytes(UsedBytes))
                               : QStringLiteral("Result: error %1").arg(result);
    // Comes before Finish because the host may delete the job as soon as it sees it finished.
    // Nothing may touch the members after that.
    ReloadDisc();
    Finish(code, text);
}

void TModul::ReloadDisc() {
    try {
        Drive->Reload();
    } catch (const std::exception&) {
        // Loading the disc again only closes the tray: the erase or burn before it is
        // done, and its own answer is the job's.
    }
}

// Hands out the name that Start stored, or an empty one if the task has no such setting.
void TModul::FileSelImage(std::string& fileName) {
    fileName = ImageFileName;
}

// Runs the step at once, so the steps may capture their caller's arguments by reference.
template <typename Step> void TModul::Guarded(Step step) {
    try {
        step();
    } catch (const std::exception& error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

void TModul::Finish(const QString& code, const QString& text) {
    Vars.SetVar(kCodStatus, code);
    Vars.SetVar(kTextStatus, text);
    // Set last and with release order, so a thread that reads the flag with acquire order also
    // sees both variables written above.
    Finished.store(true, std::memory_order_release);
}

void TModul::Fail(const QString& text) {
    Finish(QStringLiteral(VST_PLUGIN_STATUS_ERROR), text);
}

QString TModul::Var(const QString& name) const {
    return Vars.GetVar(name);
}

} // namespace opticum
