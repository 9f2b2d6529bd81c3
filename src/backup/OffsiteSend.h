#pragma once

#include "CollectionTrim.h"
#include "OffsiteStore.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <functional>

namespace vst {

// Where an archive is while it is being uploaded: no collection mask matches it.
QString OffsiteTemporaryName(const QString& archiveName);

// Uploads the archive under its temporary name, checks the upload (size, and a hash the
// remote supports), moves it to its final name and checks its size there. On a failure
// or a stop the temporary object is removed when the remote lets us. Throws
// OffsiteError; the local archive is only read.
void SendArchiveOffsite(const OffsiteStore& store, const QString& archive,
                        const std::function<void(int percent)>& progress);

// What tidying the offsite folder did, object by object (REMOTE:PATH/name).
struct OffsiteTidyEvents {
    std::function<void(const QString& object)> LeftoverRemoved;
    std::function<void(const QString& object, TrimReason reason)> Trimmed;
};

// Removes temporary objects of unfinished runs (names matching leftovers) and trims the
// *.zip collection by the size limit and the keep rules as the local trim does; keepName
// is never deleted, nor a chain broken that links (read from the local copies) know of.
// Throws OffsiteError when the folder cannot be listed or an object cannot be deleted.
void TidyOffsite(const OffsiteStore& store, const TrimRules& rules, const QString& keepName,
                 const QRegularExpression& leftovers, const OffsiteTidyEvents& events,
                 const ChainLinks& links = {});

} // namespace vst
