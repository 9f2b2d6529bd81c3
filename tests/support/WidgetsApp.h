#pragma once

#include <functional>

class QWidget;

namespace vst::test {

// Makes sure a QApplication (widgets) exists for the test program (made once, kept).
void EnsureWidgetsApp();

// Runs the action on the next modal window that opens (a message box, a dialog), from
// the event loop the modal window runs; gives up after the timeout.
void WhenModalShown(std::function<void(QWidget& modal)> action, int timeoutMs = 10000);

// Declared first in a fixture, so the application exists before its widgets.
struct WidgetsAppGuard {
    WidgetsAppGuard() { EnsureWidgetsApp(); }
};

} // namespace vst::test
