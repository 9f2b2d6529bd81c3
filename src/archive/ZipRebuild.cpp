#include "ZipRebuild.h"

#include "ZipArchiver.h"
#include "ZipDirReader.h"
#include "ZipDiskFile.h"
#include "ZipEntryReader.h"
#include "ZipRecovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace vst {
namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Puts a value back when the scope ends, on every path.
template <typename T>
class Restore {
public:
    explicit Restore(T& field) : field_(field), saved_(field) {}
    ~Restore() { field_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& field_;
    T saved_;
};

} // namespace

bool TZipRebuild::Check() {
    if (owner_.IsOpen()) return true;
    const Restore<bool> restore(owner_.RecoverOnOpen);
    {
        auto file = TFileStream::Open(owner_.FileName, TFileStream::Access::Read);
        if (!file) return false;
        owner_.RecoverOnOpen = false;
        if (HasEndRecord(*file)) return true;
        TZipDirManager scanned;
        try {
            ScanLocalHeaders(*file, scanned);
        } catch (const EZipException&) {
            return false;
        }
        if (scanned.Items.Count() == 0) return false;
    }
    owner_.RecoverOnOpen = true;
    try {
        owner_.Open(TZipOpenMode::ReadOnlyShared);
        owner_.TestMatching("*.*", 0x28BF);
        owner_.Close();
    } catch (const std::exception&) {
        owner_.Close();
        return false;
    }
    return true;
}

std::string TZipRebuild::prepareTarget(const std::string& target, bool inPlace) {
    std::string path = target;
    if (inPlace) {
        if (!TFileStream::CreateUnique(TemporaryFolder(owner_.TempDir) + "/FC", path))
            throw EZipException(36, target);
    }
    ::unlink(path.c_str());
    if (!TFileStream::Open(path, TFileStream::Access::CreateNew)) throw EZipException(36, target);
    ::unlink(path.c_str());
    return path;
}

void TZipRebuild::Rebuild(const std::string& target) {
    if (owner_.IsOpen()) throw EZipException(37);
    const bool inPlace = sameFile(target, owner_.FileName);
    const std::string path = prepareTarget(target, inPlace);
    const Restore<bool> restoreRecover(owner_.RecoverOnOpen);
    const Restore<bool> restoreCorrupted(owner_.ExtractCorruptedFiles);
    owner_.RecoverOnOpen = true;
    owner_.Open(TZipOpenMode::ReadOnly);
    owner_.ExtractCorruptedFiles = true;
    {
        TZipArchiver out;
        out.Zip64Mode = zmAuto;
        out.TempDir = owner_.TempDir;
        out.verbatimNames_ = true;
        out.FileName = path;
        try {
            out.Open(TZipOpenMode::Create);
            copyEntries(out);
        } catch (...) {
            owner_.Close();
            throw;
        }
        owner_.Close();
    }
    if (inPlace && !ReplaceFileWith(target, path)) {
        ::unlink(path.c_str());
        throw EZipException(36, target);
    }
}

void TZipRebuild::copyEntries(TZipArchiver& out) {
    auto data = TFileStream::CreateAnonymous(TemporaryFolder(owner_.TempDir));
    if (!data) throw EZipException(19, TemporaryFolder(owner_.TempDir) + "/FC");
    for (std::size_t i = 0; i < owner_.dir_.Items.Count(); ++i) {
        try {
            copyEntry(out, owner_.dir_.Items[i], *data);
        } catch (const std::exception&) {
            // An entry that cannot be read or added is left out; the rebuild goes on.
        }
    }
}

void TZipRebuild::copyEntry(TZipArchiver& out, const TDirItem& item, TFileStream& data) {
    const bool folder = item.Record.ExternalAttributes & faAttr::Directory;
    std::time_t time = std::time(nullptr);
    data.Truncate(0);
    data.Seek(0);
    if (folder) {
        time = FromDosDateTime({item.Record.ModTime, item.Record.ModDate});
    } else if (TZipEntryReader(owner_).Read(item, data, nullptr, true) == TZipEntryReader::Result::Skipped) {
        // No password opened it: an empty entry in its place would pass for the file.
        return;
    }
    out.Password = owner_.Password;
    out.SetCompressionMode(owner_.CompressionMode());
    out.BeginUpdate();
    try {
        out.AddEntryFromStream(item.StoredName, data, time, item.Record.ExternalAttributes);
        if (const std::optional<std::size_t> pos = out.dir_.Items.Find(item.StoredName)) {
            TDirItem& added = out.dir_.Items[*pos];
            added.Record.ExternalAttributes = item.Record.ExternalAttributes;
            added.Record.InternalAttributes = item.Record.InternalAttributes;
        }
    } catch (...) {
        out.dropUpdate();
        throw;
    }
    out.EndUpdate();
}

} // namespace vst
