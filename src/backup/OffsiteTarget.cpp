/*
 * Decides whether a destination text means an rclone remote or a local folder, and builds object
 * names for remotes. ClassifySendTo splits the text by its form first, then checks the remote
 * against the configured names, and looks at the local disk last.
 */
#include "OffsiteTarget.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace vst {

// "nas:pool" gives "nas:pool/a.zip", but "nas:" gives "nas:a.zip": a slash added there would make
// the path absolute, which some remotes treat as another place.
QString OffsiteTarget::Object(const QString& name) const {
    if (Path.isEmpty() || Path.endsWith(QLatin1Char('/')))
        return Text() + name;
    return Text() + QLatin1Char('/') + name;
}

std::optional<OffsiteTarget> SplitOffsiteEntry(const QString& entry) {
    // rclone's remote names: letters, digits, "_", "-", ".", "+", "@" and spaces.
    static const QRegularExpression form(QStringLiteral("^([\\w.+@][\\w.+@ -]*):(.*)$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    // The name part cannot hold a colon, so the split is at the first one: "nas:a:b" gives "nas"
    // and "a:b".
    const QRegularExpressionMatch match = form.match(entry.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return OffsiteTarget{match.captured(1), match.captured(2)};
}

RcloneRemotes RcloneRemotes::Query(const RcloneProcess::StopQuery& stopped) {
    RcloneProcess rclone;
    rclone.Stopped = stopped;
    rclone.TimeoutMs = 30000;
    const RcloneResult result = rclone.Run({QStringLiteral("listremotes")});
    RcloneRemotes remotes;
    remotes.Available = result.Ok();
    remotes.Problem = result.ErrorLine;
    if (!remotes.Available)
        return remotes;
    for (const QByteArray& line : result.Output.split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        // Skips the empty piece after the last newline.
        if (name.endsWith(QLatin1Char(':')))
            remotes.Names << name.chopped(1);
    }
    return remotes;
}

SendToKind ClassifySendTo(const QString& expandedEntry,
                          const std::function<const RcloneRemotes&()>& remotes) {
    const std::optional<OffsiteTarget> target = SplitOffsiteEntry(expandedEntry);
    if (!target)
        return {};
    const RcloneRemotes& known = remotes();
    if (known.Available && known.Names.contains(target->Remote))
        return {SendToKind::Offsite, *target, {}};
    if (QFileInfo(expandedEntry).isDir())
        return {};
    const QString problem =
        known.Available
            ? QStringLiteral("no remote \"%1\" in rclone's configuration").arg(target->Remote)
            : known.Problem;
    return {SendToKind::OffsiteUnusable, *target, problem};
}

} // namespace vst
