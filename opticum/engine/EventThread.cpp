/*
 * Runs queued tasks on one thread, which sleeps on a condition variable while the queue is empty
 * and ends once it is both stopping and out of tasks.
 */
#include "EventThread.h"

#include <utility>

namespace opticum {

EventThread::EventThread() : thread_([this] { Run(); }) {}

EventThread::~EventThread() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void EventThread::Post(std::function<void()> task) {
    {
        const std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void EventThread::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty())
            return; // stopping, and nothing left to run
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        guard.unlock();
        // Runs without the lock, so that the task can call Post. An exception that leaves the task
        // would terminate the program.
        task();
        guard.lock();
    }
}

} // namespace opticum
