// The order in which a run's workers take the files of its listing. Alone on an inbox, a run
// takes them in listing order. Processes sharing an inbox list it alike and would walk it side
// by side, each finding the next file held or taken by another; so when a worker finds a file
// claimed by another process, or gone, the queue goes on from a random place in the listing,
// skipping the files it handed out already and coming back round to the ones it jumped over:
// every file is still handed out once. Jumping on a gone file too matters: it is most often the
// first of a run of files that another process walked through already, and walking after it
// would look each of them up in turn. Once another process has been seen, a file is looked up
// before it is claimed (Shared): a look-up is one call where a claim and an open take four. When
// enough files turn out gone (RelistDue), the run lists the directory again and Drops every file
// no longer in it, so that the files the other processes took are passed over without a call
// each.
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

  // Another process holds a file of the listing, or has taken it: go on from a random place.
  void Scatter();

  // Another process works on the same inbox: it held a file or a file was gone (Scatter,
  // RelistDue).
  bool Shared() const;

  // A file was gone when looked up or opened; true when enough were gone since the directory
  // was last listed that listing it again costs less than looking each one up.
  bool RelistDue();

  // The files at `positions` are gone: they are not handed out. Returns how many of them were
  // still to come.
  std::size_t Drop(const std::vector<std::size_t>& positions);

 private:
  std::uint64_t random();
  void trackTaken();
  void markTaken(std::size_t p) { taken_[p / 64] |= std::uint64_t{1} << (p % 64); }
  bool isTaken(std::size_t p) const { return (taken_[p / 64] >> (p % 64)) & 1; }

  mutable std::mutex mu_;
  const std::size_t count_;
  std::size_t handed_ = 0;
  // Empty until the first Scatter or Drop (positions are then handed out in order, 0..handed_-1
  // being taken); after it, a bit per position, set once it is taken, and where the next one is
  // looked for.
  std::vector<std::uint64_t> taken_;
  std::size_t cursor_ = 0;
  bool shared_ = false;
  std::size_t gone_since_listing_ = 0;
  std::uint64_t rng_;
};

}  // namespace corvane::runner
