#pragma once

#include <functional>

namespace vst::test {

// Makes sure a QCoreApplication exists for the test program (made once, kept).
void EnsureQtApp();

// Runs the event loop until the condition holds or the time (ms) is up; returns the
// condition's last value.
bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = 60000);

} // namespace vst::test
