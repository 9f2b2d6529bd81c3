#pragma once

namespace vst::test {

// Makes sure a QApplication (widgets) exists for the test program (made once, kept).
void EnsureWidgetsApp();

// Declared first in a fixture, so the application exists before its widgets.
struct WidgetsAppGuard {
    WidgetsAppGuard() { EnsureWidgetsApp(); }
};

} // namespace vst::test
