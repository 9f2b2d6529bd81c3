#pragma once

#include "FleetQuery.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vst::cli {

// A TCP port, 1 to 65535.
std::optional<std::uint16_t> ParsePort(const QString& text);

// "HOST:PORT", "[IPV6]:PORT", or a host alone for the default port.
std::optional<FleetTarget> ParseTarget(const QString& text);

// The targets of a file, one a line; '#' starts a comment, blank lines are skipped.
// Fills `error` and gives nullopt when the file cannot be read or a line is no target.
std::optional<QStringList> ReadTargetsFile(const QString& path, QString& error);

} // namespace vst::cli
