#include "ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vst {
namespace {

int niceValue(ThreadPriority priority) {
    switch (priority) {
    case ThreadPriority::Idle:
        return 19;
    case ThreadPriority::Lowest:
        return 15;
    case ThreadPriority::Low:
        return 10;
    case ThreadPriority::Normal:
        return 0;
    case ThreadPriority::High:
        return -5;
    case ThreadPriority::Highest:
        return -10;
    case ThreadPriority::Critical:
        return -15;
    }
    return 0;
}

} // namespace

ThreadPriority ThreadPriorityFromIndex(long long index) {
    return index >= 0 && index <= 6 ? static_cast<ThreadPriority>(index) : ThreadPriority::Normal;
}

void SetCurrentThreadPriority(ThreadPriority priority) {
    if (priority == ThreadPriority::Idle) {
        const sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
    }
    // On Linux the nice value of a thread id applies to that thread alone. A refused
    // raise (EACCES) leaves the thread as it was, which is what the user gets anyway.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, thread, niceValue(priority));
}

} // namespace vst
