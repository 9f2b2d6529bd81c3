#pragma once

#include "Catalog.h"

#include <QString>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vst {

// The files of one point: the catalog of an archive that has one, else its entries (each
// held by the archive itself; the link targets are not read).
struct PointListing {
    std::optional<Catalog> PointCatalog;
    std::vector<CatalogFile> Files;
};

// Throws CatalogError when the archive or its catalog cannot be read.
PointListing ListPoint(const QString& archive, const std::string& password);

// Whether a path of a point is among the paths chosen by the user: the path itself, or
// anything below a chosen folder. A chosen path may start with "/" and a folder may lack
// its trailing "/". No choice at all takes every path.
bool IsChosen(const std::string& path, const std::vector<std::string>& chosen);

// One archive of a restore and the entries written from it.
struct RestoreStep {
    QString Archive;
    std::set<std::string> Entries;
};

// What a restore of one archive writes: the state of its run, every file from the chain
// member that holds it, the archive itself last; or, without a catalog, its entries.
struct RestorePlan {
    std::vector<RestoreStep> Steps;
    // Files from several archives change their folders' times: these are set at the end.
    std::vector<CatalogFile> Folders;
    // Chosen paths that name nothing of the point (a typing error, most likely).
    std::vector<std::string> Unmatched;
};

// A chain member a point needs that is not there or does not hold what its catalog says.
class MissingMemberError : public std::runtime_error {
public:
    MissingMemberError(const QString& member, const std::string& reason)
        : std::runtime_error(reason), member_(member) {}
    const QString& Member() const { return member_; }

private:
    QString member_;
};

// archive: the file read (it may be a pinned copy); membersFolder: where its chain lives.
// Every member is opened and checked before anything is written. Throws CatalogError for
// an unreadable catalog and MissingMemberError.
RestorePlan PlanRestore(const QString& archive, const QString& membersFolder,
                        const std::string& password, const std::vector<std::string>& chosen);

} // namespace vst
