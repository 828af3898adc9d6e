// Worker threads that outlive one run. A watch process runs pass after pass; threads started and
// ended for each pass leave their allocator heaps behind, to be taken up again only later, and a
// long-lived watch's memory then grows in steps. A pool's threads wait between runs instead.
//
// Tested by tests/runner/worker_pool_test.cc.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "util/error.h"

namespace corvane::runner {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Ends the threads once they are idle; no Run may be in progress.
  ~WorkerPool();

  // Runs `work` once on each of `n` threads at once, starting threads as needed, and returns
  // when every one has returned: how many ran it, fewer than `n` when the system refused more
  // threads. Error, when not one thread could be started: the system's reason. One Run at a time.
  util::Result<std::size_t> Run(std::size_t n, const std::function<void()>& work);

 private:
  void loop();

  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void()>* work_ = nullptr;
  std::uint64_t generation_ = 0;  // one per Run; a thread runs each generation's work at most once
  std::size_t wanted_ = 0;        // threads to run this generation's work
  std::size_t taken_ = 0;         // threads that took it
  std::size_t running_ = 0;       // threads still to return from it
  bool stop_ = false;
};

}  // namespace corvane::runner
