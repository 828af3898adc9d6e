// Tested by tests/runner/worker_pool_test.cc.
#include "runner/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace corvane::runner {

// Run publishes the work pointer and counters under mu_, advances generation_ and wakes the
// threads. In loop, a thread claims a place under the lock, runs the work unlocked, and the last
// to finish wakes Run. The destructor sets stop_ under the same mutex, so no waiting thread misses
// it before the joins.
WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

util::Result<std::size_t> WorkerPool::Run(std::size_t n, const std::function<void()>& work) {
  std::unique_lock<std::mutex> lock(mu_);
  while (threads_.size() < n) {
    try {
      threads_.emplace_back([this] { loop(); });
    } catch (const std::system_error& e) {
      // The system refused another thread: go on with the threads there are.
      if (threads_.empty()) return util::Failf("{}", e.what());
      break;
    }
  }
  const std::size_t count = std::min(n, threads_.size());
  if (count == 0) return 0;
  work_ = &work;
  wanted_ = count;
  taken_ = 0;
  running_ = count;
  ++generation_;
  wake_.notify_all();
  done_.wait(lock, [&] { return running_ == 0; });
  work_ = nullptr;
  return count;
}

void WorkerPool::loop() {
  std::uint64_t ran = 0;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    // Comparing generations stops a thread taking the same work twice; the count leaves two
    // threads asleep when Run(2) follows Run(4).
    wake_.wait(lock, [&] { return stop_ || (generation_ != ran && taken_ < wanted_); });
    if (stop_) return;
    ran = generation_;
    ++taken_;
    const std::function<void()>& work = *work_;
    lock.unlock();
    work();
    lock.lock();
    if (--running_ == 0) done_.notify_all();
  }
}

}  // namespace corvane::runner
