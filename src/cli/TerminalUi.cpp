/*
 * Answers the program's questions for a command-line run and prints its messages. Only AskPassword
 * can wait for input; the other questions get a fixed answer or one set beforehand in the public
 * fields. Questions and messages go to standard error, which leaves standard output to the report
 * lines.
 */
#include "TerminalUi.h"

#include "PasswordInput.h"
#include "TextHelpers.h"

#include <cstdio>
#include <unistd.h>

namespace vst::cli {

void TerminalUi::ShowMessage(const QString& text, Icon) {
    std::fprintf(stderr, "%s\n", qPrintable(PrintableText(text)));
}

bool TerminalUi::AskYesNo(const QString& text) {
    std::fprintf(stderr, "%s [No]\n", qPrintable(PrintableText(text)));
    return false;
}

// Ignore is chosen without asking, so one failure does not stop a run that nobody watches.
UiPort::FailureAnswer TerminalUi::AskAbortRetryIgnore(const QString& text) {
    std::fprintf(stderr, "%s [Ignore]\n", qPrintable(PrintableText(text)));
    return FailureAnswer::Ignore;
}

UiPort::NewerFilesAnswer TerminalUi::AskNewerFiles(const QString& text) {
    std::fprintf(stderr, "%s [%s]\n", qPrintable(text), KeepNewer ? "Keep newer" : "Replace");
    return KeepNewer ? NewerFilesAnswer::KeepNewer : NewerFilesAnswer::Replace;
}

void TerminalUi::OpenWithDesktop(const QString& pathOrUrl) {
    std::fprintf(stderr, "%s\n", qPrintable(PrintableText(pathOrUrl)));
}

std::optional<QString> TerminalUi::AskPassword(const QString& prompt) {
    // A password from the option or from an earlier prompt answers here, so the terminal is asked
    // only while none is set.
    if (Password)
        return QString::fromStdString(*Password);
    // Without a terminal there is nobody to ask: the prompt counts as cancelled, and the
    // "Wrong password" lines that follow get the clearer reason once.
    if (!::isatty(STDIN_FILENO)) {
        if (!PasswordNeededShown) {
            // Cutting the fixed words leaves the archive's name; a prompt worded differently is
            // shown whole.
            QString archive = prompt;
            archive.remove(QStringLiteral("Enter the password for "));
            std::fprintf(
                stderr,
                "vst-cli: %s is encrypted: a password is needed (give it with --password-file)\n",
                qPrintable(PrintableText(archive)));
            PasswordNeededShown = true;
        }
        return std::nullopt;
    }
    Password = AskPasswordOnTerminal(prompt);
    return QString::fromStdString(*Password);
}

std::optional<QString> TerminalUi::ChooseFolder(const QString&) {
    return std::nullopt;
}

std::optional<QString> TerminalUi::ChooseSaveFile(const QString&, const QString&) {
    return SaveFile;
}

void TerminalUi::AddReportLine(ReportIcon icon, const QString& text, const QDateTime&) {
    // Whatever is not a Success counts as failed.
    if (icon != ReportIcon::Success)
        ++FailedLines;
    QString line = text;
    // The swap works on the raw text, before PrintableText can change the path it looks for.
    if (ArchiveShownAs)
        line.replace(ArchiveShownAs->first, ArchiveShownAs->second);
    std::fprintf(stdout, "%s\n", qPrintable(PrintableText(line)));
    // Output to a pipe or file is buffered in blocks; flushing shows each line as it happens.
    std::fflush(stdout);
}

} // namespace vst::cli
