#include "ChainLinks.h"

#include "Catalog.h"
#include "ZipArchiver.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <map>

#include <sys/stat.h>

namespace vst {
namespace {

constexpr std::string_view kBasePrefix = "vestary-base:";

// The member of the collection a name's chain starts at: links are followed while the
// archive they name is there (a loop, which no run writes, stops where it closes).
QString rootOf(const QString& name, const ChainLinks& links, const QSet<QString>& present) {
    QString at = name;
    QSet<QString> seen{at};
    for (auto link = links.find(at); link != links.end(); link = links.find(at)) {
        if (!present.contains(link->second) || seen.contains(link->second))
            break;
        at = link->second;
        seen.insert(at);
    }
    return at;
}

std::optional<std::string> readChainBase(const std::string& archive) {
    TZipArchiver archiver;
    archiver.Zip64Mode = zmAuto;
    archiver.FileName = archive;
    try {
        archiver.Open(ZipOpenMode::ReadOnly);
    } catch (const EZipException&) {
        return std::nullopt;
    }
    for (const TDirItem& item : archiver.Directory().Items())
        if (item.StoredName == kCatalogEntry && item.Comment.starts_with(kBasePrefix))
            return item.Comment.substr(kBasePrefix.size());
    return std::nullopt;
}

// A run reads the links of its collection before and after it writes, and a full backup's
// directory of many thousand entries takes a good part of a small run: what an archive
// says is kept while its size, time and inode stay the same.
struct LinkMemo {
    std::uint64_t Size = 0;
    std::int64_t TimeNs = 0;
    std::uint64_t Inode = 0;
    std::optional<std::string> Base;
};

QMutex memoLock;
std::map<std::string, LinkMemo> memos;

} // namespace

std::string CatalogComment(const std::string& baseName) {
    return std::string(kBasePrefix) + baseName;
}

std::optional<std::string> ReadChainBase(const QString& archive) {
    const std::string path = QFile::encodeName(archive).toStdString();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    const std::int64_t timeNs =
        std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    {
        QMutexLocker locker(&memoLock);
        const auto known = memos.find(path);
        if (known != memos.end() && known->second.Size == std::uint64_t(info.st_size) &&
            known->second.TimeNs == timeNs && known->second.Inode == info.st_ino)
            return known->second.Base;
    }
    std::optional<std::string> base = readChainBase(path);
    QMutexLocker locker(&memoLock);
    memos[path] = LinkMemo{std::uint64_t(info.st_size), timeNs, info.st_ino, base};
    return base;
}

ChainLinks ReadChainLinks(const QString& folder, const std::vector<FolderEntry>& archives) {
    ChainLinks links;
    const QDir dir(folder);
    for (const FolderEntry& entry : archives) {
        const auto base = ReadChainBase(dir.absoluteFilePath(entry.Name));
        if (base && !base->empty())
            links[entry.Name] = QString::fromStdString(*base);
    }
    return links;
}

std::vector<std::vector<FolderEntry>> ChainUnits(const std::vector<FolderEntry>& collection,
                                                 const ChainLinks& links) {
    QSet<QString> present;
    for (const FolderEntry& entry : collection)
        present.insert(entry.Name);
    std::vector<std::vector<FolderEntry>> units;
    std::map<QString, std::size_t> unitOfRoot;
    for (const FolderEntry& entry : collection) {
        const QString root = rootOf(entry.Name, links, present);
        const auto [at, added] = unitOfRoot.try_emplace(root, units.size());
        if (added)
            units.emplace_back();
        units[at->second].push_back(entry);
    }
    return units;
}

} // namespace vst
