#pragma once

#include <QString>

#include <functional>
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
// and stops at the first failure. nullopt when every entry passes. keepGoing hears the
// percent tested; false stops the test, which then reports nothing.
using VerifyProgress = std::function<bool(double percent)>;
std::optional<VerifyFailure> VerifyArchive(const QString& file, const std::string& password,
                                           const VerifyProgress& keepGoing = {});

} // namespace vst
