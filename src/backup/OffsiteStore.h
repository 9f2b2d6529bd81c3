#pragma once

#include "FolderScan.h"
#include "OffsiteTarget.h"
#include "RcloneProcess.h"

#include <QMap>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace vst {

// A failure of rclone or of a check; what() is the reason, rclone's own line where it
// gave one.
class OffsiteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The rclone commands on one offsite folder. Each throws OffsiteError when rclone fails,
// and ends its rclone at once when Stopped says so (then Stopped tells the caller why).
class OffsiteStore {
public:
    explicit OffsiteStore(OffsiteTarget target, RcloneProcess::StopQuery stopped = {});

    const OffsiteTarget& Target() const { return target_; }

    // The plain files directly in the folder; a folder not yet made holds nothing.
    std::vector<FolderEntry> List() const;
    // Size and the hashes the remote supports, by hash name.
    struct ObjectInfo {
        std::uint64_t Size = 0;
        QMap<QString, QString> Hashes;
    };
    ObjectInfo Stat(const QString& name) const;
    // percent: 0 to 100, from rclone's statistics.
    void Upload(const QString& localFile, const QString& name,
                const std::function<void(int percent)>& progress) const;
    void Download(const QString& name, const QString& localFile) const;
    void Move(const QString& from, const QString& to) const;
    void Delete(const QString& name) const;
    // A delete that does not wait for a stop: used to clean up after one.
    bool TryDelete(const QString& name) const;

private:
    QByteArray Run(const QStringList& arguments, const RcloneProcess::LineHandler& lines = {},
                   bool missingFolderIsEmpty = false) const;

    OffsiteTarget target_;
    RcloneProcess::StopQuery stopped_;
};

// The local file's hash of the given rclone hash name (rclone hashsum).
QString LocalHash(const QString& hashName, const QString& localFile);

} // namespace vst
