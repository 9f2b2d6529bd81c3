#include "ArchiveOperation.h"

#include <QCoreApplication>

namespace vst::cli {
namespace {

// The worker reference of the command: the event loop ends with the worker.
class WaitingHost : public ArchiveOperationHost {
public:
    void ArchiveOperationEnded(TExtThread&) override { QCoreApplication::quit(); }
    void ArchiveListChanged(TTask&) override {}
};

} // namespace

int RunArchiveOperation(TTask& task, TExtThread::Operation operation, const QStringList& archives,
                        const TerminalUi& ui) {
    WaitingHost host;
    TExtThread* worker = TExtThread::Start(task, operation, archives, host);
    QCoreApplication::exec();
    worker->wait();
    return ui.failedLines == 0 ? 0 : 1;
}

} // namespace vst::cli
