/*
 * Writes chains of full, incremental and differential archives from a real tree, and describes
 * trees as text so that two can be compared. Run() scans the tree into a catalog, compares it with
 * the catalog of the base run, packs what differs and stores the catalog in the archive. The
 * catalogs of the last run and the last full run stay in the object as bases for later runs, so
 * the order of Run() calls shapes the chain.
 */
#include "ChainFixture.h"

#include "ZipArchiver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

// Describes a link itself, not its target. A failure is recorded but does not stop the caller,
// which then gets a zeroed struct.
struct ::stat lstatOf(const fs::path& path) {
    struct ::stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

std::int64_t timeNs(const struct ::stat& info) {
    return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// The inode makes a file replaced by another of equal size and time count as changed.
bool sameVersion(const CatalogFile& a, const CatalogFile& b) {
    return a.Size == b.Size && a.TimeNs == b.TimeNs && a.Mode == b.Mode &&
           a.LinkTarget == b.LinkTarget && a.Inode == b.Inode;
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

ChainWriter::ChainWriter(fs::path source, fs::path folder)
    : source_(std::move(source)), folder_(std::move(folder)) {}

Catalog ChainWriter::scan() const {
    Catalog catalog;
    std::vector<fs::path> paths{source_};
    for (const auto& entry : fs::recursive_directory_iterator(source_))
        paths.push_back(entry.path());
    for (const fs::path& path : paths) {
        const struct ::stat info = lstatOf(path);
        CatalogFile file;
        // Drops the leading slash and marks folders with a trailing one: folder /tmp/src becomes
        // "tmp/src/". This needs source_ to be an absolute path.
        file.Path = path.string().substr(1) + (S_ISDIR(info.st_mode) ? "/" : "");
        file.Size = S_ISREG(info.st_mode) ? info.st_size : 0;
        file.TimeNs = timeNs(info);
        file.Mode = info.st_mode;
        file.Inode = info.st_ino;
        if (S_ISLNK(info.st_mode))
            file.LinkTarget = fs::read_symlink(path).string();
        catalog.Files.push_back(file);
    }
    return catalog;
}

fs::path ChainWriter::Run(BackupKind kind, const std::string& name, std::int64_t runTime) {
    Catalog catalog = scan();
    catalog.Kind = kind;
    catalog.RunTime = runTime;
    // Binds to the member without copying it. An incremental run needs some earlier run and a
    // differential one an earlier full run, since base is dereferenced below; a full run does not
    // read it.
    const std::optional<Catalog>& base = kind == BackupKind::Incremental ? last_ : lastFull_;
    if (kind != BackupKind::Full)
        catalog.Base = kind == BackupKind::Incremental ? lastName_ : lastFullName_;
    std::set<std::string> packed;
    for (CatalogFile& file : catalog.Files) {
        const CatalogFile* before = nullptr;
        if (kind != BackupKind::Full)
            for (const CatalogFile& old : base->Files)
                if (old.Path == file.Path)
                    before = &old;
        // Holder names the archive that has the data, not merely the base. If full A holds a file
        // and it stays unchanged, incremental B records A, and incremental C copies A from B's
        // catalog instead of naming B. An empty Holder means the base itself packed the file.
        if (before && sameVersion(*before, file))
            file.Holder = before->Holder.empty() ? catalog.Base : before->Holder;
        else
            packed.insert("/" + file.Path);
    }

    const fs::path archive = folder_ / name;
    TZipArchiver zip;
    zip.FileName = archive.string();
    zip.Password = password;
    zip.Options.StorePath = spFullPathWithDrive;
    zip.BaseDir = "/";
    zip.FileMasks = {source_.string()};
    // The set holds paths with the leading slash put back, since the lookup uses full paths. It is
    // captured by reference and declared before zip, so it outlives the callback.
    zip.OnConfirmProcessFile = [&packed](TZipBaseArchiver&, const std::string& path,
                                         TZipProcessOperation,
                                         bool& confirm) { confirm = packed.contains(path); };
    // Serialized after the loop above, which fills in the holders.
    const std::string text = SerializeCatalog(catalog);
    MemoryStream stream(std::vector<std::uint8_t>(text.begin(), text.end()));
    zip.Open(ZipOpenMode::Create);
    zip.BeginUpdate();
    zip.AddMatching();
    zip.AddEntryFromStream(kCatalogEntry, stream, runTime, faAttr::Archive);
    zip.EndUpdate();
    zip.Close();

    last_ = catalog;
    lastName_ = name;
    // A differential run leaves the full base alone, so the next differential compares with the
    // same full archive again.
    if (kind == BackupKind::Full) {
        lastFull_ = catalog;
        lastFullName_ = name;
    }
    return archive;
}

std::map<std::string, std::string> DescribeTree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    std::vector<fs::path> paths{root};
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(entry.path());
    for (const fs::path& path : paths) {
        const struct ::stat info = lstatOf(path);
        std::ostringstream text;
        // A link is described by its target alone, so its mode and time do not take part in a
        // comparison.
        if (S_ISLNK(info.st_mode)) {
            text << "link -> " << fs::read_symlink(path).string();
        } else {
            // The mask keeps the permission, setuid, setgid and sticky bits, so mode 0754 reads
            // "file 754". Dividing by 100 hides differences below 100 ns: 123456789 ns counts as
            // 1234567.
            text << (S_ISDIR(info.st_mode) ? "folder " : "file ") << std::oct
                 << (info.st_mode & 07777) << std::dec << " time " << timeNs(info) / 100;
            if (S_ISREG(info.st_mode))
                text << " [" << contentOf(path) << "]";
        }
        tree[fs::relative(path, root).string()] = text.str();
    }
    return tree;
}

} // namespace vst::test
