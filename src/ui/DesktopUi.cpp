/*
 * Answers the program's questions and messages with modal dialogs, placed over parentWindow_. Code
 * elsewhere reaches it through the UiPort that RunDesktop installs, so it needs no knowledge of
 * widgets. Each method turns a dialog's result into a plain value or an optional, and a dismissed
 * dialog gives the answer that goes no further: false, Abort, Cancel or no value.
 */
#include "DesktopUi.h"

#include "BuildInfo.h"
#include "TPass.h"
#include "TextHelpers.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace vst {

namespace {

QMessageBox::Icon boxIcon(UiPort::Icon icon) {
    switch (icon) {
    case UiPort::Icon::Information:
        return QMessageBox::Information;
    case UiPort::Icon::Warning:
        return QMessageBox::Warning;
    case UiPort::Icon::Error:
        return QMessageBox::Critical;
    case UiPort::Icon::Question:
        return QMessageBox::Question;
    }
    // Reached only by a value outside the four listed icons.
    return QMessageBox::NoIcon;
}

// exec blocks the caller but keeps processing events, so other parts of the program can change
// while the box is open. For standard buttons it returns the button's own value, which callers
// compare directly.
int askBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
           QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, ApplicationTitle(), text, buttons, parent);
    return box.exec();
}

} // namespace

QString ApplicationTitle() {
    return QStringLiteral(VST_APPLICATION_TITLE);
}

void DesktopUi::ShowMessage(const QString& text, Icon icon) {
    askBox(parentWindow_, boxIcon(icon), text, QMessageBox::Ok);
}

// Closing the box or pressing Esc counts as No, the only button Qt can take as the way out here.
bool DesktopUi::AskYesNo(const QString& text) {
    return askBox(parentWindow_, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

UiPort::FailureAnswer DesktopUi::AskAbortRetryIgnore(const QString& text) {
    switch (askBox(parentWindow_, QMessageBox::Question, text,
                   QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore)) {
    case QMessageBox::Retry:
        return FailureAnswer::Retry;
    case QMessageBox::Ignore:
        return FailureAnswer::Ignore;
    // Takes in Abort itself as well as a box closed without a choice, so an unanswered failure is
    // never retried or ignored.
    default:
        return FailureAnswer::Abort;
    }
}

UiPort::NewerFilesAnswer DesktopUi::AskNewerFiles(const QString& text) {
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text, QMessageBox::NoButton,
                    parentWindow_);
    QPushButton* replace = box.addButton(QStringLiteral("&Replace"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QStringLiteral("&Keep newer"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    replace->setObjectName(QStringLiteral("replaceNewer"));
    keep->setObjectName(QStringLiteral("keepNewer"));
    // Enter keeps the user's newer work; Esc cancels the restore.
    box.setDefaultButton(keep);
    box.exec();
    // Replace and Keep are custom buttons, for which the number returned by exec has no fixed
    // meaning, so the clicked button itself is compared. The pointers stay valid as long as the
    // box that owns them.
    if (box.clickedButton() == replace)
        return NewerFilesAnswer::Replace;
    if (box.clickedButton() == keep)
        return NewerFilesAnswer::KeepNewer;
    // Cancel, Esc and closing the window all end here.
    return NewerFilesAnswer::Cancel;
}

void DesktopUi::OpenWithDesktop(const QString& pathOrUrl) {
    // An existing path is made into a file URL, so a "#" in a name such as "a#1.txt" stays part of
    // the name. Other text must already be a correct URL, as strict mode does not repair it.
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl)
                                                  : QUrl(pathOrUrl, QUrl::StrictMode);
    // An invalid URL is not handed to the desktop; it gives the same message as a failed opening.
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        ShowMessage(QStringLiteral("Cannot open %1").arg(pathOrUrl), Icon::Error);
}

// No value means the user cancelled, which lets callers tell that apart from a password that was
// entered.
std::optional<QString> DesktopUi::AskPassword(const QString& prompt) {
    TPass dialog(parentWindow_);
    dialog.SetPromptForm(prompt);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.CurrentPassword();
}

std::optional<QString> DesktopUi::ChooseFolder(const QString& title) {
    const QString folder = QFileDialog::getExistingDirectory(parentWindow_, title);
    // Qt returns an empty string when the dialog is cancelled; it becomes no value here, so
    // callers never get an empty path.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

// Only picks a name and creates no file. Cancelling is handled as in ChooseFolder.
std::optional<QString> DesktopUi::ChooseSaveFile(const QString& title, const QString& startFile) {
    const QString file = QFileDialog::getSaveFileName(parentWindow_, title, startFile,
                                                      QStringLiteral("ZIP archives (*.zip)"));
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

void DesktopUi::AddReportLine(ReportIcon icon, const QString& text, const QDateTime& when) {
    // The text is made printable before the signal goes out, so the receivers do not have to
    // escape it themselves. The icon and the time pass unchanged.
    emit ReportLineAdded(icon, PrintableText(text), when);
}

} // namespace vst
