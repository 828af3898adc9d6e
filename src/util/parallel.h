// Two pieces of work at once, where the system gives a second thread.
#pragma once

#include <functional>

namespace corvane::util {

// Runs `beside` on a thread of its own while `here` runs on the calling thread, and returns when
// both are done. When no thread can be started, `beside` runs after `here`, on this thread.
// An exception thrown by either piece (an allocation that fails) reaches the caller once both
// have ended; when both throw, `here`'s is the one rethrown.
void RunBoth(const std::function<void()>& here, const std::function<void()>& beside);

}  // namespace corvane::util
