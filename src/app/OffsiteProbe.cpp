#include "OffsiteProbe.h"

#include "OffsiteStatus.h"

#include <QThread>

namespace vst {

OffsiteProbe::OffsiteProbe(QObject* parent) : QObject(parent) {}

OffsiteProbe::~OffsiteProbe() {
    End();
}

void OffsiteProbe::CheckEntries(const QStringList& entries) {
    Start(entries, false);
}

void OffsiteProbe::CheckRemotes() {
    Start({}, true);
}

void OffsiteProbe::Start(const QStringList& entries, bool allRemotes) {
    End();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    thread_.reset(QThread::create([this, entries, allRemotes, stop] {
        const QString status = OffsiteStatus(entries, allRemotes, [stop] { return stop->load(); });
        if (stop->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, status, stop] {
                if (!stop->load())
                    emit Checked(status);
            },
            Qt::QueuedConnection);
    }));
    thread_->start();
}

void OffsiteProbe::End() {
    if (!thread_)
        return;
    stop_->store(true);
    thread_->wait();
    thread_.reset();
}

} // namespace vst
