/*
 * Lists the archives, puts the readable ones in order of run time, oldest first, and walks their
 * files in that order, so the first run to hold a given size and time gives that version its
 * archive name. A map keyed by size and time drops the repeats. A last sort turns the result
 * newest first. A CatalogError from one archive costs a line in unreadable, and the others still
 * count.
 */
#include "FileVersions.h"

#include "RestorePoint.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <utility>

namespace vst {

namespace {

struct Point {
    QString Archive;
    // The run's time from its catalog, else the archive's modification time.
    std::int64_t RunTime = 0;
    PointListing Listing;
};

} // namespace

std::vector<FileVersion> VersionsOf(const std::string& path, const QStringList& archives,
                                    const std::string& password, QStringList& unreadable) {
    // One leading slash is dropped, so "/home/a.txt" is compared as "home/a.txt".
    const std::string wanted = path.starts_with('/') ? path.substr(1) : path;
    std::vector<Point> points;
    for (const QString& archive : archives) {
        try {
            Point point{archive, 0, ListPoint(archive, password)};
            point.RunTime = point.Listing.PointCatalog
                                ? point.Listing.PointCatalog->RunTime
                                : QFileInfo(archive).lastModified().toSecsSinceEpoch();
            points.push_back(std::move(point));
        } catch (const CatalogError& error) {
            unreadable << archive + QStringLiteral(": ") + QString::fromUtf8(error.what());
        }
    }
    // Must come before the walk below: try_emplace keeps the first entry for a key, so the oldest
    // run has to be met first.
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.RunTime < b.RunTime; });
    std::map<std::pair<std::uint64_t, std::int64_t>, FileVersion> versions;
    for (const Point& point : points)
        for (const CatalogFile& file : point.Listing.Files) {
            if (file.Path != wanted)
                continue;
            const QString holder =
                file.Holder.empty()
                    ? point.Archive
                    : QFileInfo(point.Archive).dir().filePath(QString::fromStdString(file.Holder));
            // Times 1234567890 and 1234567899 both divide to 12345678 and count as one version,
            // which keeps the TimeNs met first.
            versions.try_emplace({file.Size, file.TimeNs / 100},
                                 FileVersion{holder, file.Size, file.TimeNs});
        }
    std::vector<FileVersion> newestFirst;
    for (auto& [key, version] : versions)
        newestFirst.push_back(std::move(version));
    std::stable_sort(
        newestFirst.begin(), newestFirst.end(),
        [](const FileVersion& a, const FileVersion& b) { return a.TimeNs > b.TimeNs; });
    return newestFirst;
}

} // namespace vst
