#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vst {

// Everything that asks or tells the user goes through this port. The desktop program
// answers with dialogs; headless mode and tests answer with defaults or scripted answers.
// Called on the main thread only; workers reach it through a synchronised call.
class UiPort {
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class FailureAnswer { Abort, Retry, Ignore };
    // Icons of the messages window's lines.
    enum class ReportIcon { Success = 10, Error = 12 };
    enum class NewerFilesAnswer { Replace, KeepNewer, Cancel };

    virtual ~UiPort() = default;

    // A message box with the application title as caption and an OK button.
    virtual void ShowMessage(const QString& text, Icon icon) = 0;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool AskYesNo(const QString& text) = 0;
    // Abort, Retry and Ignore buttons with the question icon.
    virtual FailureAnswer AskAbortRetryIgnore(const QString& text) = 0;
    // Hands a file or address to the desktop's default handler.
    virtual void OpenWithDesktop(const QString& pathOrUrl) = 0;

    // The password dialog with one field; nullopt when cancelled.
    virtual std::optional<QString> AskPassword(const QString& prompt) = 0;
    // A folder chooser; nullopt when cancelled.
    virtual std::optional<QString> ChooseFolder(const QString& title) = 0;
    // A "save as" chooser for a ZIP file, starting at the given file; nullopt when cancelled.
    virtual std::optional<QString> ChooseSaveFile(const QString& title,
                                                  const QString& startFile) = 0;
    // Before a restore in place: files on disk changed after the backup would be replaced.
    virtual NewerFilesAnswer AskNewerFiles(const QString& text) = 0;
    // A line of the messages window (shown after the line is added).
    virtual void AddReportLine(ReportIcon icon, const QString& text, const QDateTime& when) = 0;
};

// The port in use; a headless default (messages to standard error, questions answered
// No, a failed file skipped, choices cancelled, report lines to standard output) until
// the program installs its own.
UiPort& Ui();
void SetUi(UiPort* port); // the caller keeps ownership; nullptr restores the default

} // namespace vst
