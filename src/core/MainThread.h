#pragma once

#include <functional>

namespace vst {

// Runs the function on the main thread and waits for it: a synchronised call. On the
// main thread itself it runs at once. An exception thrown by the function is passed
// back to the caller on its own thread, never into the event loop.
void RunOnMainThread(const std::function<void()>& function);

bool IsMainThread();

} // namespace vst
