// The order in which a run's workers take the files of its listing. Alone on an inbox, a run
// takes them in listing order. Processes sharing an inbox list it alike and would walk it side
// by side, each finding the next file held by another; so when a worker finds a file claimed
// by another process, the queue goes on from a random place in the listing, skipping the files
// it handed out already and coming back round to the ones it jumped over: every file is still
// handed out once. Once another process has been seen, a file is looked up before it is claimed
// (Shared): most of the listing is then taken by others, and a look-up is one call where a
// claim and an open take four.
//
// Tested by tests/runner/file_queue_test.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::runner {

class FileQueue {
 public:
  // A queue over listing positions 0..count-1; `seed` picks the places Scatter jumps to.
  FileQueue(std::size_t count, std::uint64_t seed) : count_(count), rng_(seed | 1) {}

  // The listing position of the next file to take; none when every file has been handed out.
  std::optional<std::size_t> Next();

  // Another process holds a file of the listing: go on from a random place.
  void Scatter();

  // Another process works on the same inbox: it held a file, or a file was gone when opened.
  void MarkShared();
  bool Shared() const;

 private:
  std::uint64_t random();

  mutable std::mutex mu_;
  const std::size_t count_;
  std::size_t handed_ = 0;
  // Empty until the first Scatter (positions are then handed out in order, 0..handed_-1 being
  // taken); after it, which positions are taken and where the next one is looked for.
  std::vector<bool> taken_;
  std::size_t cursor_ = 0;
  bool shared_ = false;
  std::uint64_t rng_;
};

}  // namespace corvane::runner
