#pragma once

#include "RcloneProcess.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vst {

// A "Send to" entry of the form REMOTE:PATH, an rclone remote and a folder in it.
struct OffsiteTarget {
    QString Remote; // without the colon
    QString Path;   // may be empty: the remote's root

    QString Text() const { return Remote + QLatin1Char(':') + Path; }
    // REMOTE:PATH/name
    QString Object(const QString& name) const;
};

// The entry split as REMOTE:PATH when the part before the first colon can be an rclone
// remote name (no slash, not starting with a space or a dash); nullopt for anything else,
// such as an absolute folder that contains a colon.
std::optional<OffsiteTarget> SplitOffsiteEntry(const QString& entry);

// The remotes of the user's rclone configuration (rclone listremotes), without colons.
struct RcloneRemotes {
    bool Available = false; // rclone ran and answered
    QString Problem;        // why not
    QStringList Names;
    static RcloneRemotes Query(const RcloneProcess::StopQuery& stopped = {});
};

// What a "Send to" entry is.
struct SendToKind {
    enum Kind { Folder, Offsite, OffsiteUnusable } What = Folder;
    OffsiteTarget Target; // Offsite and OffsiteUnusable
    QString Problem;      // OffsiteUnusable: rclone missing, or no such remote
};

// An entry whose remote is configured is offsite. One that only looks like REMOTE:PATH
// is a folder when such a folder exists, and otherwise an offsite target that cannot be
// used (rclone missing or the remote unknown), so that a mistyped remote is never taken
// for a missing folder and passed over. Everything else is a folder, as it always was.
// remotes is asked for only when an entry looks like REMOTE:PATH.
SendToKind ClassifySendTo(const QString& expandedEntry,
                          const std::function<const RcloneRemotes&()>& remotes);

} // namespace vst
