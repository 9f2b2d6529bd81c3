#include "ArchiveOperation.h"

#include "ZipCliArgs.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace vst::cli {
namespace {

// The worker reference of the command: the event loop ends with the worker.
class WaitingHost : public ArchiveOperationHost {
public:
    explicit WaitingHost(const RunRegistry* runs) : runs_(runs) {}
    void ArchiveOperationEnded(TExtThread&) override { QCoreApplication::quit(); }
    void ArchiveListChanged(TTask&) override {}
    bool IsBackupRunning(const TTask& task) const override { return runs_ && runs_->IsBusy(task); }
    QString LastBackupArchive(const TTask& task) const override {
        return runs_ ? runs_->LastArchive(task) : QString();
    }

private:
    const RunRegistry* runs_;
};

} // namespace

int RunArchiveOperation(TTask& task, TExtThread::Operation operation, const QStringList& archives,
                        unsigned threads, const TerminalUi& ui, const RunRegistry* runs,
                        const std::optional<RestoreTarget>& target,
                        const std::vector<std::string>& chosen) {
    // The worker's lines say "bad format" for a file it cannot read; this says why.
    for (const QString& archive : archives) {
        const std::string reason = UnreadableReason(QFile::encodeName(archive).toStdString());
        if (!reason.empty())
            std::fprintf(stderr, "vst-cli: %s: %s\n", qPrintable(archive), reason.c_str());
    }
    WaitingHost host(runs);
    TExtThread* worker =
        TExtThread::Start(task, operation, archives, threads, host, target, chosen);
    QCoreApplication::exec();
    worker->wait();
    return ui.FailedLines == 0 ? 0 : 1;
}

} // namespace vst::cli
