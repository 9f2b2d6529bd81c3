#pragma once

#include "UiPort.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vst {

// The UI port of the desktop program: message boxes with the application title, the
// password dialog, folder and file choosers, all owned by the given parent window.
// Report lines are handed on through ReportLineAdded (the messages window shows them).
class DesktopUi : public QObject, public UiPort {
    Q_OBJECT
public:
    explicit DesktopUi(QObject* parent = nullptr) : QObject(parent) {}

    void SetParentWindow(QWidget* window) { parentWindow_ = window; }

    void ShowMessage(const QString& text, Icon icon) override;
    bool AskYesNo(const QString& text) override;
    FailureAnswer AskAbortRetryIgnore(const QString& text) override;
    void OpenWithDesktop(const QString& pathOrUrl) override;
    std::optional<QString> AskPassword(const QString& prompt) override;
    std::optional<QString> ChooseFolder(const QString& title) override;
    std::optional<QString> ChooseSaveFile(const QString& title, const QString& startFile) override;
    NewerFilesAnswer AskNewerFiles(const QString& text) override;
    void AddReportLine(ReportIcon icon, const QString& text, const QDateTime& when) override;

signals:
    void ReportLineAdded(UiPort::ReportIcon icon, const QString& text, const QDateTime& when);

private:
    QPointer<QWidget> parentWindow_;
};

// "Vestary 2.2": the caption of every message box and the main window's title.
QString ApplicationTitle();

} // namespace vst
