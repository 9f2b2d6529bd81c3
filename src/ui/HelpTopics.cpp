#include "HelpTopics.h"

#include "Icons.h"

#include "Paths.h"
#include "UiPort.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QUrl>

namespace vst {

void OpenHelpTopic(int topic) {
    QUrl page = QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("/help/index.html"));
    if (topic > 0)
        page.setFragment(QStringLiteral("topic-%1").arg(topic));
    Ui().OpenWithDesktop(page.toString());
}

void SetUpHelpButton(QDialogButtonBox& buttons) {
    QPushButton* help = buttons.button(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("Help"));
    if (!help->icon().isNull())
        help->setIcon(Icons::Get(QStringLiteral("help")));
}

} // namespace vst
