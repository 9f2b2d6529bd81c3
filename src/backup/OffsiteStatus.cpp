/*
 * Tells in text, a line for each remote target, whether rclone can list it. Entries are expanded
 * and classified first, and those that turn out to be plain folders add no line. The list of
 * configured remotes is fetched on first need and shared by the rest of the call.
 */
#include "OffsiteStatus.h"

#include "Expand.h"
#include "OffsiteStore.h"

#include <optional>

namespace vst {
namespace {

QString reachability(const OffsiteTarget& target, const std::function<bool()>& stopped) {
    const QString shown = target.Path.isEmpty() ? target.Remote : target.Text();
    try {
        // List treats a folder not yet made as empty, so such a target is still reachable.
        OffsiteStore(target, stopped).List();
        return shown + QStringLiteral(": reachable");
    } catch (const OffsiteError& error) {
        return shown + QStringLiteral(": not reachable: ") + QString::fromUtf8(error.what());
    }
}

} // namespace

QString OffsiteStatus(const QStringList& entries, bool allRemotes,
                      const std::function<bool()>& stopped) {
    std::optional<RcloneRemotes> remotes;
    // Passed on as a callback, so entries that are plain folders do not start rclone for the
    // remote list.
    const auto known = [&]() -> const RcloneRemotes& {
        if (!remotes)
            remotes = RcloneRemotes::Query(stopped);
        return *remotes;
    };
    QStringList lines;
    if (allRemotes) {
        if (!known().Available)
            return known().Problem;
        if (known().Names.isEmpty())
            return QStringLiteral("rclone is installed; its configuration has no remote yet");
        for (const QString& name : known().Names)
            lines << reachability({name, {}}, stopped);
        return lines.join(QLatin1Char('\n'));
    }
    for (const QString& entry : entries) {
        const SendToKind kind = ClassifySendTo(EnvExpand(entry), known);
        if (kind.What == SendToKind::Offsite)
            lines << reachability(kind.Target, stopped);
        else if (kind.What == SendToKind::OffsiteUnusable)
            lines << kind.Target.Text() + QStringLiteral(": ") + kind.Problem;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace vst
