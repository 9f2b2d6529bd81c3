#pragma once

namespace vst {

// Priorities of worker threads, as the settings number them.
enum class ThreadPriority { Idle, Lowest, Low, Normal, High, Highest, Critical };

// Index 0..6 of the settings; any other value is Normal.
ThreadPriority ThreadPriorityFromIndex(long long index);

// Sets the calling thread's nice value (Idle also picks SCHED_IDLE). Raising the
// priority needs a right most users lack; then the thread keeps what it has.
void SetCurrentThreadPriority(ThreadPriority priority);

} // namespace vst
