/*
 * Lists what one archive holds and turns that list into an ordered plan of which archive to read
 * for which entries. PlanRestore gets the files from ListPoint, filters them with IsChosen, groups
 * the paths by the archive that holds them and checks each group with checkMember before it
 * returns. Archives are only opened for their directories or catalog here; no entry is extracted.
 */
#include "RestorePoint.h"

#include "ZipArchiver.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>

namespace vst {
namespace {

// Gives the path in the bytes the file system uses, since the archiver takes a std::string.
std::string toStd(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The archive's directory, read without its data; throws EZipException.
TZipDirArray readDirectory(const QString& archive) {
    TZipArchiver archiver;
    archiver.Zip64Mode = zmAuto;
    archiver.FileName = toStd(archive);
    archiver.Open(ZipOpenMode::ReadOnly);
    TZipDirArray entries = archiver.Directory();
    archiver.Close();
    return entries;
}

// Holder is left at its default: PlanRestore reads such entries from the archive itself.
CatalogFile fileOfEntry(const TDirItem& item) {
    const timespec time = item.ModificationTime();
    CatalogFile file;
    file.Path = item.StoredName;
    file.Size = item.UnpackedSize();
    // Widened before the multiplication so the product is formed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    file.TimeNs = std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    // Unix zip tools keep the file mode in the upper 16 bits: 0x81A40000 gives 0x81A4, octal
    // 100644, a regular file with rw-r--r--.
    file.Mode = item.Record.ExternalAttributes >> 16;
    return file;
}

// "//home/ann/" becomes "home/ann", and "/" becomes empty, which IsChosen takes as a choice of
// everything.
std::string withoutSlashes(std::string path) {
    while (path.starts_with('/'))
        path.erase(0, 1);
    while (path.ends_with('/'))
        path.pop_back();
    return path;
}

// Checks that a member is there and holds the entries a point takes from it.
void checkMember(const QString& member, const std::set<std::string>& entries) {
    if (!QFile::exists(member))
        throw MissingMemberError(member, "the archive is missing");
    TZipDirArray directory;
    try {
        directory = readDirectory(member);
    } catch (const EZipException& error) {
        throw MissingMemberError(member, error.ErrorMessage);
    }
    for (const std::string& entry : entries)
        if (!directory.Find(entry))
            throw MissingMemberError(member, "the archive does not hold " + entry);
}

} // namespace

PointListing ListPoint(const QString& archive, const std::string& password) {
    PointListing listing;
    listing.PointCatalog = ReadCatalog(archive, password);
    if (listing.PointCatalog) {
        listing.Files = listing.PointCatalog->Files;
        return listing;
    }
    try {
        const TZipDirArray entries = readDirectory(archive);
        for (const TDirItem& item : entries.Items())
            listing.Files.push_back(fileOfEntry(item));
    } catch (const EZipException& error) {
        throw CatalogError(error.ErrorMessage);
    }
    return listing;
}

bool IsChosen(const std::string& path, const std::vector<std::string>& chosen) {
    if (chosen.empty())
        return true;
    const std::string own = withoutSlashes(path);
    for (const std::string& choice : chosen) {
        const std::string wanted = withoutSlashes(choice);
        // The slash test keeps "home/ann" from taking "home/anna/a.txt". Indexing is in range: a
        // path that starts with the wanted one but is not equal to it is longer.
        if (wanted.empty() || own == wanted ||
            (own.starts_with(wanted) && own[wanted.size()] == '/'))
            return true;
    }
    return false;
}

RestorePlan PlanRestore(const QString& archive, const QString& membersFolder,
                        const std::string& password, const std::vector<std::string>& chosen) {
    const PointListing point = ListPoint(archive, password);
    std::map<std::string, std::set<std::string>> byHolder;
    RestorePlan plan;
    for (const CatalogFile& file : point.Files) {
        if (file.Path == kCatalogEntry || !IsChosen(file.Path, chosen))
            continue;
        // The set drops repeated paths, and the map's sorted keys give the steps a fixed order.
        byHolder[file.Holder].insert(file.Path);
        if (point.PointCatalog && file.Path.ends_with('/'))
            plan.Folders.push_back(file);
    }
    // Each choice is tested alone, so one wrong path is reported even when the others match.
    for (const std::string& choice : chosen)
        if (std::none_of(point.Files.begin(), point.Files.end(),
                         [&](const CatalogFile& file) { return IsChosen(file.Path, {choice}); }))
            plan.Unmatched.push_back(choice);
    // The empty holder, the archive itself, sorts first: it goes last.
    for (auto member = byHolder.begin(); member != byHolder.end(); ++member) {
        if (member->first.empty())
            continue;
        // A holder is a file name beside the archive, never a path elsewhere.
        if (member->first.find('/') != std::string::npos)
            throw CatalogError("the catalog names a member outside its folder");
        const QString path = QDir(membersFolder).filePath(QString::fromStdString(member->first));
        checkMember(path, member->second);
        // Only the set is moved out; the key stays, so the map can still be searched below.
        plan.Steps.push_back({path, std::move(member->second)});
    }
    // Asked with contains first, since operator[] would add an empty group and with it a step
    // without entries.
    if (byHolder.contains({})) {
        // Entries a catalog lists that its own archive lacks: damaged, nothing is written.
        if (point.PointCatalog)
            try {
                checkMember(archive, byHolder[{}]);
            } catch (const MissingMemberError& error) {
                throw CatalogError(std::string(error.what()) + ", which its catalog lists");
            }
        plan.Steps.push_back({archive, std::move(byHolder[{}])});
    }
    return plan;
}

} // namespace vst
