#pragma once

#include "UiPort.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>

namespace vst::cli {

// The UI port of vst-cli: report lines on standard output, passwords from a file or the
// terminal, the repair target given on the command line (a restore to a folder gets its
// folder with the command, so a folder is never asked). It counts failed lines.
class TerminalUi : public UiPort {
public:
    TerminalUi() { SetUi(this); }
    ~TerminalUi() override { SetUi(nullptr); }

    std::optional<std::string> Password; // from --password-file; else asked
    std::optional<QString> SaveFile;     // the repair target
    // A downloaded archive's temporary path and the name the user gave it, which the
    // report lines show instead.
    std::optional<std::pair<QString, QString>> ArchiveShownAs;
    bool KeepNewer = false; // --keep-newer
    int FailedLines = 0;
    bool PasswordNeededShown = false;

    void ShowMessage(const QString& text, Icon icon) override;
    bool AskYesNo(const QString& text) override;
    FailureAnswer AskAbortRetryIgnore(const QString& text) override;
    void OpenWithDesktop(const QString& pathOrUrl) override;
    std::optional<QString> AskPassword(const QString& prompt) override;
    std::optional<QString> ChooseFolder(const QString& title) override;
    std::optional<QString> ChooseSaveFile(const QString& title, const QString& startFile) override;
    NewerFilesAnswer AskNewerFiles(const QString& text) override;
    void AddReportLine(ReportIcon icon, const QString& text, const QDateTime& when) override;
};

} // namespace vst::cli
