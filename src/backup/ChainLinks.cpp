#include "ChainLinks.h"

#include "Catalog.h"
#include "ZipArchiver.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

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

} // namespace

std::string CatalogComment(const std::string& baseName) {
    return std::string(kBasePrefix) + baseName;
}

std::optional<std::string> ReadChainBase(const QString& archive) {
    TZipArchiver archiver;
    archiver.Zip64Mode = zmAuto;
    archiver.FileName = QFile::encodeName(archive).toStdString();
    try {
        archiver.Open(TZipOpenMode::ReadOnly);
    } catch (const EZipException&) {
        return std::nullopt;
    }
    for (const TDirItem& item : archiver.Directory().Items())
        if (item.StoredName == kCatalogEntry && item.Comment.starts_with(kBasePrefix))
            return item.Comment.substr(kBasePrefix.size());
    return std::nullopt;
}

ChainLinks ReadChainLinks(const QString& folder, const std::vector<FolderEntry>& archives) {
    ChainLinks links;
    const QDir dir(folder);
    for (const FolderEntry& entry : archives) {
        const auto base = ReadChainBase(dir.absoluteFilePath(entry.name));
        if (base && !base->empty())
            links[entry.name] = QString::fromStdString(*base);
    }
    return links;
}

std::vector<std::vector<FolderEntry>> ChainUnits(const std::vector<FolderEntry>& collection,
                                                 const ChainLinks& links) {
    QSet<QString> present;
    for (const FolderEntry& entry : collection)
        present.insert(entry.name);
    std::vector<std::vector<FolderEntry>> units;
    std::map<QString, std::size_t> unitOfRoot;
    for (const FolderEntry& entry : collection) {
        const QString root = rootOf(entry.name, links, present);
        const auto [at, added] = unitOfRoot.try_emplace(root, units.size());
        if (added)
            units.emplace_back();
        units[at->second].push_back(entry);
    }
    return units;
}

} // namespace vst
