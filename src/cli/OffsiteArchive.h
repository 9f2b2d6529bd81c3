#pragma once

#include "OffsiteStore.h"

#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace vst::cli {

// REMOTE:PATH/NAME split into its folder and name, when REMOTE is a remote of rclone's
// configuration and no local file has that path.
std::optional<std::pair<OffsiteTarget, QString>> OffsiteArchive(const QString& argument);

// Downloads the archive into the folder and returns the local file. Throws OffsiteError.
QString DownloadOffsiteArchive(const std::pair<OffsiteTarget, QString>& archive,
                               const QTemporaryDir& folder);

} // namespace vst::cli
