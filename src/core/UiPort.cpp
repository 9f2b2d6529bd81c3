#include "UiPort.h"

#include <QAtomicPointer>

#include <cstdio>

namespace vst {
namespace {

class HeadlessUi : public UiPort {
public:
    void ShowMessage(const QString& text, Icon) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool AskYesNo(const QString& text) override {
        std::fprintf(stderr, "%s [No]\n", qPrintable(text));
        return false;
    }
    FailureAnswer AskAbortRetryIgnore(const QString& text) override {
        std::fprintf(stderr, "%s [Ignore]\n", qPrintable(text));
        return FailureAnswer::Ignore;
    }
    void OpenWithDesktop(const QString& pathOrUrl) override {
        std::fprintf(stderr, "%s\n", qPrintable(pathOrUrl));
    }
    std::optional<QString> AskPassword(const QString&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const QString&) override { return std::nullopt; }
    std::optional<QString> ChooseSaveFile(const QString&, const QString&) override {
        return std::nullopt;
    }
    // Nobody to ask: the newer files stay.
    NewerFilesAnswer AskNewerFiles(const QString& text) override {
        std::fprintf(stderr, "%s [Keep newer]\n", qPrintable(text));
        return NewerFilesAnswer::KeepNewer;
    }
    void AddReportLine(ReportIcon, const QString& text, const QDateTime&) override {
        std::fprintf(stdout, "%s\n", qPrintable(text));
        // Standard output is usually block-buffered when redirected; without the flush a report
        // line could appear much later.
        std::fflush(stdout);
    }
};

HeadlessUi headless;
QAtomicPointer<UiPort> current(&headless);

} // namespace

UiPort& Ui() {
    // Pairs with the release in SetUi: whoever sees the new pointer also sees the object built
    // behind it.
    return *current.loadAcquire();
}
void SetUi(UiPort* port) {
    current.storeRelease(port ? port : &headless);
}

} // namespace vst
