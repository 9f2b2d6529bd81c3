#pragma once

// Qt's event queue synchronises a worker with the main thread inside a library that
// ThreadSanitizer does not see. A hand-off through it marks its two ends, so that the
// sanitizer knows what the sender wrote before is visible to the receiver. Without the
// sanitizer both marks are nothing.

#if defined(__SANITIZE_THREAD__)
#define VST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VST_THREAD_SANITIZER 1
#endif
#endif

#ifdef VST_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace vst {

// The sender's end: everything written before is handed over with token.
inline void HandOffSent([[maybe_unused]] const void* token) {
#ifdef VST_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}

// The receiver's end: everything the sender wrote before HandOffSent(token) is seen.
inline void HandOffReceived([[maybe_unused]] const void* token) {
#ifdef VST_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace vst
