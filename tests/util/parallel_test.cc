#include "util/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>

namespace corvane::util {
namespace {

// Both pieces run, `here` on the calling thread and `beside` on another, and both have ended
// when RunBoth returns (the ThreadSanitizer build checks the reads below against their writes).
TEST(RunBothTest, ConcurrentPiecesBothEndBeforeItReturns) {
  std::thread::id here_on, beside_on;
  int here_done = 0, beside_done = 0;
  RunBoth(
      [&] {
        here_on = std::this_thread::get_id();
        here_done = 1;
      },
      [&] {
        beside_on = std::this_thread::get_id();
        beside_done = 1;
      });
  EXPECT_EQ(here_done + beside_done, 2);
  EXPECT_EQ(here_on, std::this_thread::get_id());
  EXPECT_NE(beside_on, std::this_thread::get_id());
}

// An allocation failing in either piece reaches the caller only once both pieces have ended,
// instead of ending the process from the other thread.
TEST(RunBothTest, AnExceptionInEitherPieceReachesTheCallerAfterBothEnd) {
  for (const bool here_throws : {false, true}) {
    SCOPED_TRACE(here_throws ? "here throws" : "beside throws");
    std::atomic<int> ended{0};
    try {
      RunBoth(
          [&] {
            ++ended;
            if (here_throws) throw std::bad_alloc();
          },
          [&] {
            ++ended;
            if (!here_throws) throw std::bad_alloc();
          });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(ended.load(), 2);
    }
  }
}

}  // namespace
}  // namespace corvane::util
