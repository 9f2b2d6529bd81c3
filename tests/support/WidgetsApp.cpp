#include "WidgetsApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace vst::test {

void EnsureWidgetsApp() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    static int argc = 1;
    static char name[] = "vst-ui-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

void WhenModalShown(std::function<void(QWidget& modal)> action, int timeoutMs) {
    const QPointer<QWidget> before = QApplication::activeModalWidget();
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    // Each run is a copy of the stored function, so clearing the store (which breaks the
    // reference cycle) never destroys the running one.
    *poll = [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            *poll = nullptr;
            action(*modal);
        } else if (timer->elapsed() < timeoutMs) {
            QTimer::singleShot(10, *poll);
        } else {
            *poll = nullptr;
        }
    };
    QTimer::singleShot(0, *poll);
}

} // namespace vst::test
