#pragma once

#include <QString>

#include <optional>
#include <string>

namespace vst {

// The first entry of an archive that does not test clean, and why. Entry is empty when
// the archive as a whole cannot be read (its directory is damaged or missing).
struct VerifyFailure {
    QString Entry;
    QString Reason;
};

// Tests every entry of the archive with the engine, as "Test" of the main window does,
// and stops at the first failure. nullopt when every entry passes.
std::optional<VerifyFailure> VerifyArchive(const QString& file, const std::string& password);

} // namespace vst
