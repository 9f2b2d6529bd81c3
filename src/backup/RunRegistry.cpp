#include "RunRegistry.h"

#include "ArcThread.h"

#include <algorithm>

namespace vst {

const RunRegistry::Entry* RunRegistry::Holder(const TTask& task, bool scheduled) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.Worker && entry.Task == &task && entry.Scheduled == scheduled;
    });
    return found == entries_.end() ? nullptr : &*found;
}

bool RunRegistry::IsBusy(const TTask& task) const {
    return Worker(task) != nullptr;
}

bool RunRegistry::AnyBusy() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Entry& entry) { return entry.Worker && entry.Task; });
}

TArcThread* RunRegistry::Worker(const TTask& task) const {
    const Entry* holder = Holder(task, false);
    if (!holder)
        holder = Holder(task, true);
    return holder ? holder->Worker.data() : nullptr;
}

QString RunRegistry::LastArchive(const TTask& task) const {
    const auto found = lastArchives_.find(&task);
    return found == lastArchives_.end() ? QString() : found->second;
}

void RunRegistry::RequestStopAll() const {
    for (const Entry& entry : entries_)
        if (entry.Worker)
            entry.Worker->RequestStop();
}

void RunRegistry::RequestStopByUser(const TTask& task) const {
    for (const Entry& entry : entries_)
        if (entry.Worker && entry.Task == &task)
            entry.Worker->RequestStop(StopCause::User);
}

bool RunRegistry::AnyRunning() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
        return entry.Worker && !entry.Worker->isFinished();
    });
}

void RunRegistry::WaitAll() {
    for (const Entry& entry : entries_)
        if (entry.Worker)
            entry.Worker->wait();
    entries_.clear();
}

void RunRegistry::Register(TArcThread& worker, const TTask& task, const TSheldueLine* line) {
    std::erase_if(entries_, [](const Entry& entry) { return entry.Worker.isNull(); });
    entries_.push_back({&worker, &task, line != nullptr});
    lastArchives_.erase(&task);
}

void RunRegistry::Release(const TArcThread& worker) {
    for (Entry& entry : entries_)
        if (entry.Worker == &worker && entry.Task) {
            lastArchives_[entry.Task] = worker.ArchiveFileName();
            entry.Task = nullptr;
        }
}

} // namespace vst
