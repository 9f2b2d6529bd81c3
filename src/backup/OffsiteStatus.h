#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vst {

// The text for the entries: "REMOTE:PATH: reachable", "REMOTE:PATH: not reachable:
// <rclone's line>", or the reason an entry cannot be used; empty when no entry may name
// a remote. With allRemotes, every configured remote instead ("REMOTE: reachable").
// Blocking.
QString OffsiteStatus(const QStringList& entries, bool allRemotes,
                      const std::function<bool()>& stopped = {});

} // namespace vst
