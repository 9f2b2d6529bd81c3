#include "DesktopProgram.h"

#include "DesktopUi.h"
#include "FirstStart.h"
#include "TMainFormZEL1298765.h"

#include "AppCore.h"
#include "SingleInstance.h"

#include <QApplication>

namespace vst {

int RunDesktop(AppCore& core, SingleInstance& instance, bool startHidden) {
    QApplication::setApplicationDisplayName(ApplicationTitle());
    QApplication::setQuitOnLastWindowClosed(false);
    DesktopUi port;
    SetUi(&port);
    // A repair that cannot write an entry asks the user instead of giving up.
    core.AskUserOnArchiveFailures();
    TMainFormZEL1298765 window(core, port);
    QObject::connect(&instance, &SingleInstance::ShowRequested, &window,
                     &TMainFormZEL1298765::RestoreFromTray);
    // A first start with nothing to do yet asks what to back up before the window opens.
    std::unique_ptr<FirstStart> assistant;
    if (startHidden)
        window.HideToTray();
    else if (!(assistant = OfferFirstTask(core, [&window, &core] {
                   window.show();
                   if (core.Tasks().Count() > 0)
                       window.SelectTaskRow(core.Tasks().At(0)->TaskName);
               })))
        window.show();
    const int code = QApplication::exec();
    window.SaveWindowState();
    core.Shutdown();
    SetUi(nullptr);
    return code;
}

} // namespace vst
