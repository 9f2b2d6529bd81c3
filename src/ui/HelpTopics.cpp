#include "HelpTopics.h"

#include "Paths.h"
#include "UiPort.h"

#include <QUrl>

namespace vst {

void OpenHelpTopic(int topic) {
    QUrl page = QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("/help/index.html"));
    if (topic > 0)
        page.setFragment(QStringLiteral("topic-%1").arg(topic));
    Ui().OpenWithDesktop(page.toString());
}

} // namespace vst
