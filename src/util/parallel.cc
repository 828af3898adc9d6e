// Tested by tests/util/parallel_test.cc.
#include "util/parallel.h"

#include <system_error>
#include <thread>

namespace corvane::util {

void RunBoth(const std::function<void()>& here, const std::function<void()>& beside) {
  std::thread other;
  try {
    other = std::thread(beside);
  } catch (const std::system_error&) {
    // No thread to be had: `beside` waits for `here`.
  }
  here();
  if (other.joinable()) {
    other.join();
  } else {
    beside();
  }
}

}  // namespace corvane::util
