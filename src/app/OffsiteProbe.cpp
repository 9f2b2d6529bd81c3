/*
 * Runs one rclone query at a time on a worker thread and emits its result from this object's
 * thread. Each public call hands Run a piece of work that returns a closure with the signal to
 * emit; Run posts that closure through home_. Starting another query or destroying the object
 * first ends the current one.
 */
#include "OffsiteProbe.h"

#include "OffsiteStatus.h"
#include "OffsiteTarget.h"
#include "QueuedCalls.h"

#include <QThread>

namespace vst {

OffsiteProbe::OffsiteProbe(QObject* parent) : QObject(parent), home_(new QueuedCalls(this)) {}

OffsiteProbe::~OffsiteProbe() {
    End();
}

void OffsiteProbe::CheckEntries(const QStringList& entries) {
    Run([this, entries](const StopQuery& stopped) -> std::function<void()> {
        const QString status = OffsiteStatus(entries, false, stopped);
        return [this, status] { emit Checked(status); };
    });
}

void OffsiteProbe::CheckRemotes() {
    Run([this](const StopQuery& stopped) -> std::function<void()> {
        const QString status = OffsiteStatus({}, true, stopped);
        return [this, status] { emit Checked(status); };
    });
}

void OffsiteProbe::ListRemotes() {
    Run([this](const StopQuery& stopped) -> std::function<void()> {
        const QStringList names = RcloneRemotes::Query(stopped).Names;
        return [this, names] { emit RemotesListed(names); };
    });
}

void OffsiteProbe::Run(std::function<std::function<void()>(const StopQuery&)> work) {
    End();
    // Each run gets its own flag: a report still queued from an ended run holds the old one, which
    // stays true.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    thread_.reset(QThread::create([this, work = std::move(work), stop] {
        std::function<void()> report = work([stop] { return stop->load(); });
        if (stop->load())
            return;
        home_->Post([report = std::move(report), stop] {
            // Checked again here, because End may have been called after the report was posted.
            if (!stop->load())
                report();
        });
    }));
    thread_->start();
}

void OffsiteProbe::End() {
    if (!thread_)
        return;
    stop_->store(true);
    // Blocks until the work returns; the thread uses this object and home_, so it must not outlive
    // them.
    thread_->wait();
    thread_.reset();
}

} // namespace vst
