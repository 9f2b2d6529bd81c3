/*
 * Opens the local help pages through the UI port and prepares the Help button of a dialog's button
 * box.
 */
#include "HelpTopics.h"

#include "Icons.h"

#include "Paths.h"
#include "UiPort.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>

namespace vst {

void OpenHelpTopic(int topic) {
    // A topic's own page: openers drop the fragment of a file: URL.
    const QString folder = ProgramFolder() + QStringLiteral("/help/");
    const QString topicPage = folder + QStringLiteral("topic-%1.html").arg(topic);
    // Topic 12 opens topic-12.html if that file exists. Zero and negative numbers go to the
    // contents without a look at the disk.
    const QString page = topic > 0 && QFileInfo::exists(topicPage)
                             ? topicPage
                             : folder + QStringLiteral("index.html");
    Ui().OpenWithDesktop(page);
}

void SetUpHelpButton(QDialogButtonBox& buttons) {
    // The box must already have its Help button, as the pointer is used directly.
    QPushButton* help = buttons.button(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("Help"));
    if (!help->icon().isNull())
        help->setIcon(Icons::Get(QStringLiteral("help")));
}

} // namespace vst
