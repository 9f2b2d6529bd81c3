#include "WidgetsApp.h"

#include <QApplication>

namespace vst::test {

void EnsureWidgetsApp() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    static int argc = 1;
    static char name[] = "vst-ui-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace vst::test
