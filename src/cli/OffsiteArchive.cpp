#include "OffsiteArchive.h"

#include <QFileInfo>

namespace vst::cli {

std::optional<std::pair<OffsiteTarget, QString>> OffsiteArchive(const QString& argument) {
    std::optional<OffsiteTarget> target = SplitOffsiteEntry(argument);
    if (!target || QFileInfo::exists(argument))
        return std::nullopt;
    const RcloneRemotes remotes = RcloneRemotes::Query();
    if (!remotes.Names.contains(target->Remote))
        return std::nullopt;
    const qsizetype slash = target->Path.lastIndexOf(QLatin1Char('/'));
    const QString name = target->Path.mid(slash + 1);
    target->Path = slash < 0    ? QString()
                   : slash == 0 ? QStringLiteral("/")
                                : target->Path.left(slash);
    return std::pair{*target, name};
}

QString DownloadOffsiteArchive(const std::pair<OffsiteTarget, QString>& archive,
                               const QTemporaryDir& folder) {
    if (!folder.isValid())
        throw OffsiteError("no temporary folder for the download: " +
                           folder.errorString().toStdString());
    const QString local = folder.filePath(archive.second);
    OffsiteStore(archive.first).Download(archive.second, local);
    return local;
}

} // namespace vst::cli
