/*
 * Sends a finished archive to a remote folder and keeps that folder in order. SendArchiveOffsite
 * uploads under a temporary name, compares that object with the local file and then moves it, so
 * the final name appears after the checks have passed. TidyOffsite works from one listing: it
 * deletes leftovers while sorting out the zip files, then hands the whole collection to
 * ChooseForTrim and deletes its choices. Failures travel as OffsiteError.
 */
#include "OffsiteSend.h"

#include "CollectionTrim.h"
#include "FileMask.h"

#include <QFileInfo>

namespace vst {
namespace {

// The hash to compare: a common one first, else any the remote gave.
std::pair<QString, QString> chooseHash(const QMap<QString, QString>& hashes) {
    // The order here decides when several are offered: a remote giving sha1 and sha256 is checked
    // by sha1. With no hash at all the pair is empty, and checkUpload goes by size alone.
    for (const char* preferred : {"md5", "sha1", "sha256"})
        if (hashes.contains(QLatin1String(preferred)))
            return {QLatin1String(preferred), hashes.value(QLatin1String(preferred))};
    if (hashes.isEmpty())
        return {};
    return {hashes.firstKey(), hashes.first()};
}

void checkUpload(const OffsiteStore& store, const QString& name, const QString& archive) {
    const OffsiteStore::ObjectInfo info = store.Stat(name);
    const auto size = static_cast<std::uint64_t>(QFileInfo(archive).size());
    if (info.Size != size)
        throw OffsiteError(QStringLiteral("the uploaded copy has %1 bytes instead of %2")
                               .arg(info.Size)
                               .arg(size)
                               .toStdString());
    const auto [hashName, remoteHash] = chooseHash(info.Hashes);
    if (!hashName.isEmpty() && LocalHash(hashName, archive) != remoteHash)
        throw OffsiteError(QStringLiteral("the uploaded copy's %1 hash differs from the archive's")
                               .arg(hashName)
                               .toStdString());
}

} // namespace

QString OffsiteTemporaryName(const QString& archiveName) {
    return QLatin1Char('.') + archiveName + QStringLiteral(".partial");
}

void SendArchiveOffsite(const OffsiteStore& store, const QString& archive,
                        const std::function<void(int)>& progress) {
    const QString name = QFileInfo(archive).fileName();
    const QString temporary = OffsiteTemporaryName(name);
    try {
        store.Upload(archive, temporary, progress);
        // Checked before the move, so a bad upload never replaces a good copy of the
        // same name.
        checkUpload(store, temporary, archive);
        store.Move(temporary, name);
    } catch (const OffsiteError&) {
        // The result is ignored so that the caller gets the error that caused the failure, not one
        // from the cleanup.
        store.TryDelete(temporary);
        throw;
    }
    const auto size = static_cast<std::uint64_t>(QFileInfo(archive).size());
    if (store.Stat(name).Size != size)
        throw OffsiteError("the copy changed size when it was moved to its name");
}

void TidyOffsite(const OffsiteStore& store, const TrimRules& rules, const QString& keepName,
                 const QRegularExpression& leftovers, const OffsiteTidyEvents& events,
                 const ChainLinks& links) {
    std::vector<FolderEntry> collection;
    for (const FolderEntry& entry : store.List()) {
        // Tested before the zip mask, so a name matching both is removed as a leftover and never
        // counts towards the trim.
        if (leftovers.match(entry.Name).hasMatch()) {
            store.Delete(entry.Name);
            if (events.LeftoverRemoved)
                events.LeftoverRemoved(store.Target().Object(entry.Name));
        } else if (MatchesSearchWildcard(entry.Name.toStdString(), "*.zip")) {
            collection.push_back(entry);
        }
    }
    for (const TrimChoice& choice : ChooseForTrim(collection, rules, keepName, links)) {
        // Delete throws on failure, so an event is sent just for an object that is gone; deletions
        // made before a throw stay made.
        store.Delete(choice.Entry.Name);
        if (events.Trimmed)
            events.Trimmed(store.Target().Object(choice.Entry.Name), choice.Reason);
    }
}

} // namespace vst
