#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace vst {

// One version of a file in a collection: the run that first held it, its size and time.
struct FileVersion {
    QString Archive;
    std::uint64_t Size = 0;
    std::int64_t TimeNs = 0;
};

// The distinct versions of the file at path (its stored name; a leading "/" is allowed)
// over the archives of a collection, newest first. A version is its size and time to the
// 100 ns an archive keeps; it is named by the archive of the earliest run that holds it
// (runs ordered by their catalogs' times, else by the archives' own). An archive
// that cannot be read is left out and named in unreadable, with the reason.
std::vector<FileVersion> VersionsOf(const std::string& path, const QStringList& archives,
                                    const std::string& password, QStringList& unreadable);

} // namespace vst
