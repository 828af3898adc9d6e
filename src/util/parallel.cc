// An exception must not leave the other thread: one escaping `beside` would end the process, and
// one escaping `here` would destroy a thread still joinable, which ends it too. Both are caught,
// the thread is joined, and then the exception is rethrown on the calling thread.
//
// Tested by tests/util/parallel_test.cc.
#include "util/parallel.h"

#include <exception>
#include <system_error>
#include <thread>

namespace corvane::util {

void RunBoth(const std::function<void()>& here, const std::function<void()>& beside) {
  std::exception_ptr beside_failed;
  auto guarded = [&] {
    try {
      beside();
    } catch (...) {
      beside_failed = std::current_exception();
    }
  };
  std::thread other;
  try {
    other = std::thread(guarded);
  } catch (const std::system_error&) {
    // No thread to be had: `beside` waits for `here`.
  }
  std::exception_ptr here_failed;
  try {
    here();
  } catch (...) {
    here_failed = std::current_exception();
  }
  if (other.joinable()) {
    other.join();
  } else if (!here_failed) {
    guarded();
  }
  if (here_failed) std::rethrow_exception(here_failed);
  if (beside_failed) std::rethrow_exception(beside_failed);
}

}  // namespace corvane::util
