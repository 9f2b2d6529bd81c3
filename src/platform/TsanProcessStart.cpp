// Linked into every program of the ThreadSanitizer build, and only there.
//
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's
// memory until it execs. The sanitizer's clone interceptor takes every clone for a fork and
// does its child-side bookkeeping in that shared memory, which leaves the starting thread
// ignoring its own synchronisation for the rest of the run (and the whole process marked as
// a multi-threaded fork child): its locks and hand-offs are no longer seen, and every later
// access by another thread looks like a race. The child is started as a copy instead, still
// with the parent held until it execs, which the sanitizer follows as it follows fork; it
// turns vfork into fork for the same reason.

#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) noexcept {
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    // The sanitizer's clone, which calls the C library's.
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~CLONE_VM;
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
