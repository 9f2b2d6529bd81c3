/*
 * Adds a session to a disc: a file tree is loaded, the new files are put into it, and it is
 * written and, on request, compared with the sources. ImportTrack loads the tree of an existing
 * track and hands it out in a folder that also keeps the drive. BurnTrack takes both back from
 * such a folder, or starts with an empty tree when the folder is a plain one. The runtime's lock
 * is held throughout each call, except between the polls of a running write.
 */
#include "IsoBurn.h"

#include "DiscOperations.h"
#include "GrabbedDrive.h"
#include "Libburn.h"
#include "LibburnRuntime.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace opticum {
namespace {

// A held drive with the file tree that its next session grows from.
class OpenSession {
public:
    // importIndex: the track whose tree to load, or -1 for an empty tree.
    OpenSession(const std::string& address, int importIndex);
    // Takes the lock itself because an imported folder that is never burned can be dropped outside
    // any operation here; the mutex is recursive, so this also works inside burn. The image goes
    // before the drive it was read from.
    ~OpenSession() {
        const auto guard = LibburnRuntime::Instance().Lock();
        iso_image_unref(image_);
        drive_.reset();
    }
    OpenSession(const OpenSession&) = delete;
    OpenSession& operator=(const OpenSession&) = delete;

    const std::string& address() const { return address_; }
    burn_drive* drive() const { return drive_->get(); }
    IsoImage* image() const { return image_; }

private:
    std::string address_;
    std::unique_ptr<GrabbedDrive> drive_;
    IsoImage* image_ = nullptr;
};

// Loads the newest session's tree (or the one chosen before), or none when blank.
IsoImage* readImage(burn_drive* drive, bool blank) {
    isoburn_read_opts* options = nullptr;
    isoburn_ropt_new(&options, 0);
    // Owner, permission and attribute extras of the old tree are not loaded. With pretend_blank
    // the library returns an empty tree whatever the disc holds.
    isoburn_ropt_set_extensions(options, isoburn_ropt_noaaip | isoburn_ropt_noacl |
                                             isoburn_ropt_noea |
                                             (blank ? isoburn_ropt_pretend_blank : 0));
    IsoImage* image = nullptr;
    const int done = isoburn_read_image(drive, options, &image);
    // Freed before the check, so that the throw does not leak the options.
    isoburn_ropt_destroy(&options, 0);
    if (done <= 0)
        throw BurnError(LibburnRuntime::Instance().Failure("The disc's file tree cannot be read."));
    return image;
}

// If this throws after the drive was acquired, the destructor body does not run, but drive_ is
// already complete and releases the drive.
OpenSession::OpenSession(const std::string& address, int importIndex)
    : address_(address), drive_(std::make_unique<GrabbedDrive>(address, false)) {
    if (importIndex >= 0) {
        // The index counts from 0 and the library's track numbers from 1, so index 2 selects track
        // "3". The choice has to be made before readImage, which follows it.
        std::string track = std::to_string(importIndex + 1);
        if (isoburn_set_msc1(drive(), 2, track.data(), 2) <= 0)
            throw BurnError(
                LibburnRuntime::Instance().Failure("The disc has no track " + track + "."));
    }
    image_ = readImage(drive(), importIndex < 0);
}

// A root folder imported from a disc: the drive stays held until the burn takes it.
class ImportedFolder : public IsoFolder {
public:
    explicit ImportedFolder(std::unique_ptr<OpenSession> session) : session_(std::move(session)) {}

    // Works once: the move leaves session_ null, so a second burn with the same folder throws,
    // even after a failed first one, and needs a new import. The address check keeps a tree from
    // being written to a drive it was not read from.
    std::unique_ptr<OpenSession> Take(const std::string& address) {
        if (!session_ || session_->address() != address)
            throw BurnError("The folder was not imported from this drive for this burn.");
        return std::move(session_);
    }

private:
    std::unique_ptr<OpenSession> session_;
};

// Owns the library's options for generating the image and translates the track's option bits into
// them.
class ImageOptions {
public:
    explicit ImageOptions(int trackOptions) {
        isoburn_igopt_new(&options_, 0);
        int extensions = 0;
        if (trackOptions & IsoOptionRockRidge)
            extensions |= isoburn_igopt_rockridge;
        if (trackOptions & IsoOptionJoliet)
            extensions |= isoburn_igopt_joliet;
        isoburn_igopt_set_extensions(options_, extensions);
        isoburn_igopt_set_level(options_, 3); // archives of 4 GiB and more
    }
    ~ImageOptions() { isoburn_igopt_destroy(&options_, 0); }
    ImageOptions(const ImageOptions&) = delete;
    ImageOptions& operator=(const ImageOptions&) = delete;

    isoburn_imgen_opts* get() const { return options_; }

private:
    isoburn_imgen_opts* options_ = nullptr;
};

// A later archive of the same name replaces the entry of the earlier one.
void addFiles(IsoImage* image, const std::vector<IsoFile>& files) {
    IsoDir* root = iso_image_get_root(image);
    for (const IsoFile& file : files) {
        IsoNode* earlier = nullptr;
        // The tree refuses a second node of the same name, so the earlier one has to go first.
        // This changes the new session's tree, not the data already on a write-once disc.
        if (iso_dir_get_node(root, file.Name.c_str(), &earlier) == 1)
            iso_node_remove(earlier);
        const int added =
            iso_tree_add_new_node(image, root, file.Name.c_str(), file.SourcePath.c_str(), nullptr);
        if (added < 0)
            throw BurnError(std::string(iso_error_to_msg(added)) + ": " + file.SourcePath);
    }
}

// An imported folder is tried first because it already holds the drive and the tree to extend. The
// image file's name matters only for the recorder, whose drive address is made from it here.
std::unique_ptr<OpenSession> openSession(const DriveSpec& spec, const IsoTrack& track,
                                         const std::string& imageFile) {
    if (auto imported = std::dynamic_pointer_cast<ImportedFolder>(track.RootFolder))
        return imported->Take(spec.Address);
    if (spec.Type != DriveSpec::Kind::ImageRecorder)
        return std::make_unique<OpenSession>(spec.Address, -1);
    if (imageFile.empty())
        throw BurnError("No image file was named.");
    std::filesystem::remove(imageFile); // the recorder starts every image afresh
    return std::make_unique<OpenSession>("stdio:" + imageFile, -1);
}

// A pseudo-drive is a plain file that would simply grow, so its capacity is enforced here. With a
// capacity of 358400 blocks and nwa at 300000, a session of 60000 sectors would end at 360000 and
// is refused.
bool fits(burn_drive* drive, burn_disc* disc, const DriveSpec& spec) {
    if (spec.Type != DriveSpec::Kind::Pseudo)
        return true; // the drive itself refuses
    int lba = 0, nwa = 0;
    if (isoburn_disc_track_lba_nwa(drive, nullptr, 0, &lba, &nwa) != 1)
        nwa = 0;
    return nwa + burn_disc_get_sectors(disc) <= spec.CapacityBlocks;
}

bool write(burn_drive* drive, burn_disc* disc, int speed,
           std::unique_lock<std::recursive_mutex>& guard) {
    burn_write_opts* options = burn_write_opts_new(drive);
    // Keeps the disc open for later sessions.
    burn_write_opts_set_multi(options, 1);
    burn_drive_set_speed(drive, 0, SpeedInKilobytes(drive, speed));
    // Only starts the write, which goes on in the background; options and disc must stay alive
    // until the wait is over.
    isoburn_disc_write(options, disc);
    WaitUntilIdle(drive, guard);
    burn_write_opts_free(options);
    // The session is activated only after a good write. On overwritable media this step makes the
    // new session the one found at the start of the disc, so after a failure the former one stays
    // in place there.
    return isoburn_drive_wrote_well(drive) == 1 && isoburn_activate_session(drive) > 0;
}

// Compares block by block and stops at the first difference. A missing entry, one that is not a
// regular file, or an unreadable source counts as different.
bool sameContent(IsoDir* root, const IsoFile& file) {
    IsoNode* node = nullptr;
    if (iso_dir_get_node(root, file.Name.c_str(), &node) != 1 ||
        iso_node_get_type(node) != LIBISO_FILE)
        return false;
    IsoStream* stream = iso_file_get_stream(reinterpret_cast<::IsoFile*>(node));
    if (iso_stream_open(stream) < 0)
        return false;
    std::ifstream source(file.SourcePath, std::ios::binary);
    std::vector<char> written(64 * 1024), original(written.size());
    bool same = static_cast<bool>(source);
    while (same) {
        const int count = iso_stream_read(stream, written.data(), written.size());
        if (count <= 0) {
            // The end of the written file is a match only if the source ends there too; a negative
            // count is a read error. A source that is shorter fails in the read below instead.
            same = count == 0 && source.peek() == std::char_traits<char>::eof();
            break;
        }
        same = static_cast<bool>(source.read(original.data(), count)) &&
               std::equal(written.begin(), written.begin() + count, original.begin());
    }
    iso_stream_close(stream);
    return same;
}

// Acquires the drive anew and loads the tree from the disc, so the session that wrote it must have
// been closed before. Only the files of this burn are compared, not those of earlier sessions.
bool verify(const std::string& address, const std::vector<IsoFile>& files) {
    const GrabbedDrive drive(address, false);
    IsoImage* image = readImage(drive.get(), false);
    bool same = true;
    for (const IsoFile& file : files)
        same = same && sameContent(iso_image_get_root(image), file);
    iso_image_unref(image);
    return same;
}

// track.RootFolder must not be null. Errors leave either as a result number or as an exception,
// which BurnTrack turns into ResultFailed.
int burn(const DriveSpec& spec, const IsoTrack& track, int flags, int speed,
         const std::string& imageFile) {
    LibburnRuntime& runtime = LibburnRuntime::Instance();
    auto guard = runtime.Lock();
    runtime.ClearMessages();
    std::unique_ptr<OpenSession> session = openSession(spec, track, imageFile);
    // Copied because the session is gone by the time verify needs it.
    const std::string address = session->address();
    addFiles(session->image(), track.RootFolder->Files);
    iso_image_set_volume_id(session->image(), track.Name.c_str());

    const ImageOptions options(track.Options);
    burn_disc* disc = nullptr;
    if (isoburn_prepare_disc(session->drive(), &disc, options.get()) <= 0)
        return ResultFailed;
    if (!fits(session->drive(), disc, spec)) {
        // A prepared write has to be either carried out or cancelled before the drive is released.
        isoburn_cancel_prepared_write(session->drive(), nullptr, 0);
        burn_disc_free(disc);
        return ResultNoSpace;
    }
    const bool written = write(session->drive(), disc, speed, guard);
    burn_disc_free(disc);
    // Releases the drive so that verify can acquire it again.
    session.reset();
    if (!written)
        return ResultFailed;
    if ((flags & BurnFlagVerify) && !verify(address, track.RootFolder->Files))
        return ResultVerifyFailed;
    return ResultOk;
}

} // namespace

// Throws BurnError when the drive, the track or its tree cannot be used. The lock ends with this
// call, while the returned folder goes on holding the drive.
std::shared_ptr<IsoFolder> ImportTrack(const DriveSpec& spec, int index) {
    LibburnRuntime& runtime = LibburnRuntime::Instance();
    const auto guard = runtime.Lock();
    runtime.ClearMessages();
    return std::make_shared<ImportedFolder>(std::make_unique<OpenSession>(spec.Address, index));
}

int BurnTrack(const DriveSpec& spec, const IsoTrack& track, int flags, int speed,
              const std::string& imageFile) {
    try {
        return burn(spec, track, flags, speed, imageFile);
    } catch (const BurnError&) {
        return ResultFailed; // the burn event carries only its result number
    } catch (const std::filesystem::filesystem_error&) {
        return ResultFailed;
    }
}

} // namespace opticum
