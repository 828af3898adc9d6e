#include "runner/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "testing/expect.h"

namespace corvane::runner {
namespace {

using namespace std::chrono_literals;

// The threads that ran a piece of work, each once.
struct Ran {
  std::mutex mu;
  std::multiset<std::thread::id> threads;
  std::function<void()> Note() {
    return [this] {
      std::lock_guard<std::mutex> lock(mu);
      threads.insert(std::this_thread::get_id());
    };
  }
};

TEST(WorkerPoolTest, RunsTheWorkOnThatManyThreadsAtOnceAndKeepsThemForTheNextRun) {
  WorkerPool pool;
  // Each of the three waits until all three have started: run one after another, they would not.
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  int met = 0;
  std::set<std::thread::id> first;
  auto together = [&] {
    std::unique_lock<std::mutex> lock(mu);
    first.insert(std::this_thread::get_id());
    ++arrived;
    cv.notify_all();
    if (cv.wait_for(lock, 5s, [&] { return arrived == 3; })) ++met;
  };
  auto ran = pool.Run(3, together);
  ASSERT_OK(ran);
  EXPECT_EQ(*ran, 3u);
  EXPECT_EQ(met, 3);
  EXPECT_EQ(first.size(), 3u);

  // A smaller run uses threads of the first; a larger one adds threads; each thread runs a
  // run's work once.
  Ran two;
  ASSERT_OK(pool.Run(2, two.Note()));
  ASSERT_EQ(two.threads.size(), 2u);
  for (const std::thread::id id : two.threads) EXPECT_EQ(first.count(id), 1u);
  Ran five;
  ASSERT_OK(pool.Run(5, five.Note()));
  EXPECT_EQ(std::set<std::thread::id>(five.threads.begin(), five.threads.end()).size(), 5u);
  EXPECT_EQ(five.threads.size(), 5u);
  Ran none;
  ASSERT_OK(pool.Run(0, none.Note()));
  EXPECT_TRUE(none.threads.empty());
}

}  // namespace
}  // namespace corvane::runner
